// "Data & Backup": a backup of the church's data into one file through the save
// dialog, and a restore from such a file through the open dialog, a confirmation,
// the back end's check and a restart that swaps the data in. Each outcome is a
// sentence on the page; both buttons wait while either command runs.
import { useState, type ReactNode } from 'react';
import { invoke, invokeShell, messageOf } from '../../../store/backend';
import { Button } from '../../../ui/components/Button';
import { ConfirmDialog } from '../../../ui/dialogs/Modal';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { backupCreatedSentence, backupFileName, backupFilter, chosenPath, type BackupOutcome } from './backupLogic';

export interface DataBackupSectionProps {
  /** Today, for the proposed file name (tests fix it). */
  now?: () => Date;
}

export function DataBackupSection({ now = () => new Date() }: DataBackupSectionProps) {
  const t = useT();
  const [running, setRunning] = useState<'backup' | 'restore' | null>(null);
  const [outcome, setOutcome] = useState<BackupOutcome | null>(null);
  const [restoreFrom, setRestoreFrom] = useState<string | null>(null);
  const [validating, setValidating] = useState(false);

  const backUp = async () => {
    setOutcome(null);
    setRunning('backup');
    try {
      const path = chosenPath(
        await invokeShell('plugin:dialog|save', {
          title: t('settings.data.saveTitle'),
          defaultPath: backupFileName(now()),
          filters: [backupFilter(t)],
        }),
      );
      if (path === null) return;
      const created = await invoke('backup_create', { path });
      setOutcome({ tone: 'success', text: backupCreatedSentence(created, t) });
    } catch (error) {
      setOutcome({ tone: 'error', text: t('settings.data.backupFailed', { error: messageOf(error) }) });
    } finally {
      setRunning(null);
    }
  };

  const chooseBackup = async () => {
    setOutcome(null);
    setRunning('restore');
    try {
      const path = chosenPath(
        await invokeShell('plugin:dialog|open', {
          title: t('settings.data.chooseTitle'),
          multiple: false,
          directory: false,
          filters: [backupFilter(t)],
        }),
      );
      setRestoreFrom(path);
    } catch (error) {
      setOutcome({ tone: 'error', text: t('settings.data.restoreFailed', { error: messageOf(error) }) });
    } finally {
      setRunning(null);
    }
  };

  // Resolves in every case, so that the confirmation closes; what happened is on the page.
  const restore = async () => {
    const path = restoreFrom;
    if (path === null) return;
    setValidating(true);
    setRunning('restore');
    try {
      await invoke('backup_stage_restore', { path });
    } catch (error) {
      setOutcome({ tone: 'error', text: t('settings.data.restoreFailed', { error: messageOf(error) }) });
      setRestoreFrom(null);
      setValidating(false);
      setRunning(null);
      return;
    }
    setOutcome({ tone: 'progress', text: t('settings.data.restarting') });
    setRestoreFrom(null);
    setValidating(false);
    try {
      // The program ends here and starts again with the restored data.
      await invoke('restart_application');
    } catch (error) {
      setOutcome({ tone: 'error', text: t('settings.data.restartFailed', { error: messageOf(error) }) });
      setRunning(null);
    }
  };

  const busy = running !== null;
  return (
    <div className="qv-data-settings" data-testid="data-backup-section">
      <ActionCard
        id="qv-data-backup-title"
        title={t('settings.data.backupTitle')}
        hint={t('settings.data.backupHint')}
        action={
          <Button
            variant="primary"
            size="md"
            icon="save"
            loading={running === 'backup'}
            disabled={busy && running !== 'backup'}
            onClick={() => void backUp()}
            data-testid="backup-create"
          >
            {t('settings.data.backupButton')}
          </Button>
        }
      />
      <ActionCard
        id="qv-data-restore-title"
        title={t('settings.data.restoreTitle')}
        hint={t('settings.data.restoreHint')}
        action={
          <Button
            variant="ghost"
            size="md"
            icon="upload"
            loading={running === 'restore'}
            disabled={busy && running !== 'restore'}
            onClick={() => void chooseBackup()}
            data-testid="backup-restore"
          >
            {t('settings.data.restoreButton')}
          </Button>
        }
      />
      {outcome && (
        <p
          className={`qv-data-outcome is-${outcome.tone}`}
          role={outcome.tone === 'error' ? 'alert' : 'status'}
          data-testid="backup-outcome"
        >
          {outcome.text}
        </p>
      )}
      <ConfirmDialog
        open={restoreFrom !== null}
        title={t('settings.data.confirmTitle')}
        description={t('settings.data.confirmText')}
        extra={
          <p className="qv-data-chosen" data-testid="backup-chosen">
            {restoreFrom}
          </p>
        }
        confirmLabel={validating ? t('settings.data.validating') : t('settings.data.confirmButton')}
        confirmVariant="warning"
        busy={validating}
        onConfirm={restore}
        onClose={() => {
          if (!validating) setRestoreFrom(null);
        }}
      />
    </div>
  );
}

/** One task of the section: its title and hint beside its button. */
function ActionCard({ id, title, hint, action }: { id: string; title: string; hint: string; action: ReactNode }) {
  return (
    <section className="qv-data-card" aria-labelledby={id}>
      <div className="qv-data-card-text">
        <h4 id={id}>{title}</h4>
        <p className="qv-data-hint">{hint}</p>
      </div>
      {action}
    </section>
  );
}
