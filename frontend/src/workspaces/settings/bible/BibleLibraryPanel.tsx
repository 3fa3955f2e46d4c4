// "Bible Assets": whether the Bible text is installed, its download with a
// progress bar, and the download's failure sentence. A finished download reloads
// the console so that it starts again with the new Bible data.
import { useEffect, useState } from 'react';
import type { DownloadProgress } from '../../../generated/contract';
import { invoke, messageOf } from '../../../store/backend';
import { useShellEvent } from '../../../store/useShellEvent';
import { Button } from '../../../ui/components/Button';
import { StatusPill } from '../../../ui/components/StatusPill';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { applyProgress, BIBLE_DOWNLOAD_ID, isDownloadEvent } from './libraryLogic';
import { ProgressBar } from './ProgressBar';
import { megabytes } from './versionsLogic';

export interface BibleLibraryPanelProps {
  /** What a finished Bible download does; the console reloads its page. */
  onInstalled?(): void;
}

export function BibleLibraryPanel({ onInstalled = () => window.location.reload() }: BibleLibraryPanelProps) {
  const t = useT();
  const [installed, setInstalled] = useState(false);
  const [progress, setProgress] = useState<Record<string, DownloadProgress>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);

  useEffect(() => {
    let current = true;
    invoke('get_startup_status').then(
      (status) => current && setInstalled(Boolean(status?.db_ok)),
      () => current && setInstalled(false),
    );
    return () => {
      current = false;
    };
  }, []);

  useShellEvent('download-progress', (payload) => {
    if (!isDownloadEvent(payload)) return;
    const { entries, finished } = applyProgress(progress, payload);
    setProgress(entries);
    if (finished) onInstalled();
  });
  useShellEvent('download-error', (payload) => {
    setFailure(typeof payload === 'string' ? payload : messageOf(payload));
    setProgress((entries) => {
      const rest = { ...entries };
      delete rest[BIBLE_DOWNLOAD_ID];
      return rest;
    });
  });

  const start = async () => {
    setFailure(null);
    setStarting(true);
    try {
      await invoke('download_bible_db_cmd');
    } catch (error) {
      console.error('download_bible_db_cmd failed', error);
      window.alert(t('settings.lib.startFailed', { error: messageOf(error) }));
    } finally {
      setStarting(false);
    }
  };

  const running = progress[BIBLE_DOWNLOAD_ID];
  const percent = running ? Math.round(running.percent ?? 0) : 0;
  return (
    <div className="qv-bible-settings" data-testid="bible-library-panel">
      <h4>{t('settings.lib.title')}</h4>
      <div className="qv-bible-library-row">
        <div>
          <strong>{t('settings.lib.text')}</strong>
          <p className="qv-bible-settings-hint">{t('settings.lib.desc')}</p>
        </div>
        <StatusPill
          tone={installed ? 'success' : 'warning'}
          label={t(installed ? 'settings.lib.installed' : 'settings.lib.missing')}
          data-testid="bible-library-badge"
        />
      </div>
      {running ? (
        <div className="qv-bible-library-progress" data-testid="bible-download-progress">
          <div className="qv-bible-library-figures">
            <span>{percent}%</span>
            <span>{megabytes(running.bytes_downloaded ?? 0)} MB</span>
          </div>
          <ProgressBar percent={percent} label={t('settings.lib.progress')} />
        </div>
      ) : (
        !installed && (
          <Button
            variant="primary"
            size="md"
            loading={starting}
            onClick={() => void start()}
            data-testid="bible-download"
          >
            {t('settings.lib.download')}
          </Button>
        )
      )}
      {failure && (
        <p className="qv-bible-settings-error" role="alert" data-testid="bible-download-error">
          {t('settings.lib.failed', { error: failure })}
        </p>
      )}
    </div>
  );
}
