// The designer's template bar: which template is edited, its name, and save,
// duplicate, export, import and delete with the unsaved mark and its hint.
import { Button } from '../../ui/components/Button';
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
        <Button
          size="sm"
          variant={unsaved ? 'primary' : 'ghost'}
          icon="save"
          title={t(unsaved ? 'ltd.saveChangesTitle' : 'ltd.saveTitle')}
          loading={busy === 'save'}
          disabled={busy !== null}
          data-testid="lt-save"
          onClick={() => void run('save', () => saveActive(say))}
        >
          {t(unsaved ? 'ltd.saveChanges' : 'ltd.save')}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          loading={busy === 'duplicate'}
          disabled={busy !== null}
          data-testid="lt-duplicate"
          onClick={() => void run('duplicate', () => duplicateActive(say))}
        >
          {t('ltd.duplicate')}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          icon="upload"
          loading={busy === 'export'}
          disabled={busy !== null}
          data-testid="lt-export"
          onClick={() => void run('export', () => exportActive(say))}
        >
          {t('ltd.export')}
        </Button>
        <Button
          size="sm"
          variant="ghost"
          loading={busy === 'import'}
          disabled={busy !== null}
          data-testid="lt-import"
          onClick={() => void run('import', () => importFile(say))}
        >
          {t('ltd.import')}
        </Button>
        <Button
          size="sm"
          variant="live-outline"
          icon="close"
          loading={busy === 'delete'}
          disabled={busy !== null}
          data-testid="lt-delete"
          onClick={() => void run('delete', () => deleteActive(say))}
        >
          {t('ltd.delete')}
        </Button>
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
