// The keyboard shortcut sheet: every keyed action of the action table, grouped. Named keys
// are shown as the keyboard of the operator's language labels them (Intro, Entrée, Espacio…).
import { useRef } from 'react';
import { consoleStore, useConsoleStore } from '../store/consoleStore';
import { Button, IconButton } from '../ui/components/Button';
import { DIALOG_LAYER } from '../ui/dialogs/dialogStack';
import { useFocusTrap } from '../ui/dialogs/useFocusTrap';
import type { TranslationKey } from '../ui/i18n/en';
import { useT } from '../ui/i18n/LocaleProvider';
import { shortcutSheet } from './keyTable';

/** The named keys of the key table's text, each with its label in the operator's language. */
const KEY_LABELS: Readonly<Record<string, TranslationKey>> = {
  ESC: 'sheet.key.escape',
  Enter: 'sheet.key.enter',
  Space: 'sheet.key.space',
  'Page Down': 'sheet.key.pageDown',
  'Page Up': 'sheet.key.pageUp',
  Home: 'sheet.key.home',
  End: 'sheet.key.end',
  Shift: 'sheet.key.shift',
};

function Keys({ text }: { text: string }) {
  const t = useT();
  const parts = text.split(' + ').map((part) => (KEY_LABELS[part] ? t(KEY_LABELS[part]) : part));
  return (
    <span className="qv-keys">
      {parts.map((part, index) => (
        <span key={part + index}>
          {index > 0 && <span className="qv-keys-plus">+</span>}
          <kbd className="qv-kbd">{part}</kbd>
        </span>
      ))}
    </span>
  );
}

export function ShortcutSheet() {
  const t = useT();
  const open = useConsoleStore((state) => state.showShortcuts);
  const panel = useRef<HTMLDivElement>(null);
  const close = () => consoleStore.getState().setShortcutsOpen(false);
  useFocusTrap(panel, open, close, DIALOG_LAYER.overlay);
  if (!open) return null;
  const sheet = shortcutSheet();
  const columns = [sheet.slice(0, 4), sheet.slice(4)];
  return (
    <div
      className="qv-backdrop qv-backdrop-blur layer-overlay"
      onMouseDown={(event) => event.target === event.currentTarget && close()}
    >
      <div
        ref={panel}
        className="qv-dialog qv-sheet"
        role="dialog"
        aria-modal="true"
        aria-labelledby="shortcut-title"
        tabIndex={-1}
      >
        <header className="qv-dialog-header">
          <div>
            <h2 id="shortcut-title" className="qv-dialog-title">
              {t('sheet.title')}
            </h2>
            <p className="qv-dialog-subtitle">{t('sheet.subtitle')}</p>
          </div>
          <IconButton icon="close" label={t('sheet.close')} onClick={close} />
        </header>
        <div className="qv-dialog-body qv-sheet-columns slim-scroll">
          {columns.map((groups, column) => (
            <div key={column} className="qv-sheet-column">
              {groups.map((group) => (
                <section key={group.title} className="qv-sheet-group">
                  <h3 className="control-label qv-sheet-group-title">{t(group.title)}</h3>
                  <dl>
                    {group.rows.map(({ keys, description }) => (
                      <div key={keys} className="qv-sheet-row">
                        <dt>{t(description)}</dt>
                        <dd>
                          <Keys text={keys} />
                        </dd>
                      </div>
                    ))}
                  </dl>
                </section>
              ))}
            </div>
          ))}
        </div>
        <footer className="qv-dialog-footer qv-sheet-footer">
          <span className="qv-sheet-hint">
            {t('sheet.press')}
            <kbd className="qv-kbd">{t('sheet.key.escape')}</kbd>
            {t('sheet.toClose')}
          </span>
          <Button variant="primary" size="sm" onClick={close}>
            {t('sheet.gotIt')}
          </Button>
        </footer>
      </div>
    </div>
  );
}
