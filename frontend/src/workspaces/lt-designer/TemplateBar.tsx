// The designer's template bar: which template is edited, its name, and save,
// duplicate, export, import and delete with the unsaved mark and its hint.
import { Button, type ButtonVariant } from '../../ui/components/Button';
import type { IconName } from '../../ui/components/icons';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { LtTemplate } from '../../store/backend';
import {
  deleteActive,
  duplicateActive,
  exportActive,
  importFile,
  saveActive,
  type DesignerSay,
} from './designerActions';
import { TextField } from './DesignerControls';

export type Busy = null | 'save' | 'duplicate' | 'delete' | 'import' | 'export';

/** The bar's buttons, in order; Save is drawn as the primary button while there are unsaved changes. */
const BAR_ACTIONS: ReadonlyArray<{
  which: Exclude<Busy, null>;
  label: TranslationKey;
  variant: ButtonVariant;
  icon?: IconName;
  perform(say: DesignerSay): Promise<boolean | void>;
}> = [
  { which: 'save', label: 'ltd.save', variant: 'ghost', icon: 'save', perform: saveActive },
  { which: 'duplicate', label: 'ltd.duplicate', variant: 'ghost', perform: duplicateActive },
  { which: 'export', label: 'ltd.export', variant: 'ghost', icon: 'upload', perform: exportActive },
  { which: 'import', label: 'ltd.import', variant: 'ghost', perform: importFile },
  { which: 'delete', label: 'ltd.delete', variant: 'live-outline', icon: 'close', perform: deleteActive },
];

export function TemplateBar({
  template,
  library,
  unsaved,
  busy,
  say,
  choose,
  edit,
  run,
}: {
  template: LtTemplate;
  library: readonly LtTemplate[];
  unsaved: boolean;
  busy: Busy;
  say: DesignerSay;
  choose(id: string): void;
  edit(changes: Partial<LtTemplate>): void;
  run(which: Exclude<Busy, null>, action: () => Promise<boolean | void>): void;
}) {
  const t = useT();
  const inLibrary = library.some((entry) => entry.id === template.id);
  // Save speaks of the changes while there are some.
  const ACTIONS = BAR_ACTIONS.map((action) =>
    action.which === 'save' && unsaved
      ? { ...action, label: 'ltd.saveChanges' as TranslationKey, variant: 'primary' as ButtonVariant }
      : action,
  );
  return (
    <div className="qv-ltd-bar" data-testid="lt-template-bar">
      <div className="qv-ltd-bar-head">
        <h2>{t('ltd.template')}</h2>
        {unsaved && (
          <span className="qv-ltd-unsaved" data-testid="lt-unsaved">
            {t('ltd.unsaved')}
          </span>
        )}
      </div>
      <select
        className="qv-input"
        aria-label={t('ltd.chooser')}
        value={template.id}
        data-testid="lt-template-chooser"
        onChange={(event) => choose(event.target.value)}
      >
        {!inLibrary && <option value={template.id}>{String(template.name ?? '')}</option>}
        {library.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {String(entry.name ?? '')}
          </option>
        ))}
      </select>
      <TextField
        label={t('ltd.name')}
        value={typeof template.name === 'string' ? template.name : ''}
        onChange={(name) => edit({ name })}
        testId="lt-template-name"
      />
      <div className="qv-ltd-bar-actions">
        {ACTIONS.map(({ which, label, variant, icon, perform }) => (
          <Button
            key={which}
            size="sm"
            variant={variant}
            icon={icon}
            title={which === 'save' ? t(unsaved ? 'ltd.saveChangesTitle' : 'ltd.saveTitle') : undefined}
            loading={busy === which}
            disabled={busy !== null}
            data-testid={`lt-${which}`}
            onClick={() => void run(which, () => perform(say))}
          >
            {t(label)}
          </Button>
        ))}
      </div>
      {unsaved && (
        <p className="qv-ltd-hint">
          {t('ltd.hintBefore')}
          <strong>{t('ltd.save')}</strong>
          {t('ltd.hintAfter')}
        </p>
      )}
    </div>
  );
}
