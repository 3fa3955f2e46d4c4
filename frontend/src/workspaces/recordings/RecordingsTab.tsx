// The recorder workspace: the live program with the recording badge, Record / Stop & Save /
// Abort, the capture size and rate, the program-audio input, and the recordings folder.
import { useCallback, useEffect, useState } from 'react';
import type { RecordingEntry } from '../../generated/contract';
import { ProgramSurfacePreview } from '../../live/canvas/ProgramSurfacePreview';
import { invoke, messageOf } from '../../store/backend';
import { Button } from '../../ui/components/Button';
import { useLocale } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from './ProgramAudioProvider';
import { useRecording } from './RecordingProvider';
import { CaptureRows, type CaptureRowsText } from './CaptureRows';
import { formatElapsed, formatSize } from './recordingFormat';
import { recorderActions } from './recorderActions';
import './recordings.css';

const RECORDER_ROWS: CaptureRowsText = {
  sizeId: 'qv-recorder-size',
  resolutionTitle: 'recorder.resolutionTitle',
  fpsTitle: 'recorder.fpsTitle',
  captureHint: 'recorder.captureHint',
  inputTitle: 'recorder.inputTitle',
  audioHint: 'recorder.audioHint',
};

export default function RecordingsTab() {
  const { t, locale } = useLocale();
  const recorder = useRecording();
  const audio = useProgramAudio();
  const [entries, setEntries] = useState<RecordingEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [folderError, setFolderError] = useState<string | null>(null);

  const list = useCallback(async () => {
    setLoading(true);
    try {
      setEntries(await invoke('recordings_list'));
      setFolderError(null);
    } catch (error) {
      console.error('recordings_list failed:', error);
      setFolderError(t('recorder.error.list', { message: messageOf(error) }));
    } finally {
      setLoading(false);
    }
  }, [t]);

  useEffect(() => {
    void list();
  }, [list]);

  const openFolder = async () => {
    try {
      await invoke('recordings_open_folder');
    } catch (error) {
      console.error('recordings_open_folder failed:', error);
      setFolderError(t('recorder.error.folder', { message: messageOf(error) }));
    }
  };

  const remove = async (name: string) => {
    try {
      await invoke('recording_delete', { fileName: name });
      await list();
    } catch (error) {
      setFolderError(t('recorder.error.delete', { message: messageOf(error) }));
    }
  };

  // A recording saved from the button or from its key joins the list.
  const saved = recorder.lastSaved;
  useEffect(() => {
    if (saved) void list();
  }, [saved, list]);

  const withAudio = audio.enabled && audio.device !== null;

  return (
    <div className="qv-recorder">
      <header className="qv-recorder-header">
        <h2>{t('recorder.title')}</h2>
        <Button variant="ghost" size="sm" onClick={() => void openFolder()}>
          {t('recorder.openFolder')}
        </Button>
      </header>
      <div className="qv-recorder-columns">
        <section className="qv-recorder-left">
          <div className="qv-recorder-preview">
            <ProgramSurfacePreview />
            {recorder.recording && (
              <div className="qv-recorder-badge" role="status">
                <span className="qv-recorder-dot" aria-hidden="true" />
                {t('recorder.rec')} {formatElapsed(recorder.elapsed)}
                {withAudio ? ` ${t('recorder.audioBadge')}` : ''}
              </div>
            )}
          </div>
          <div className="qv-recorder-buttons">
            {recorder.recording ? (
              <>
                <Button variant="live" onClick={() => void recorderActions.run('recordingStop', 'button')}>
                  {t('recorder.stop')}
                </Button>
                <Button
                  variant="ghost"
                  title={t('recorder.abortTitle')}
                  onClick={() => void recorderActions.run('recordingAbort', 'button')}
                >
                  {t('recorder.abort')}
                </Button>
              </>
            ) : (
              <Button
                variant="primary"
                title={t('recorder.recordTitle')}
                onClick={() => void recorderActions.run('recordingStart', 'button')}
              >
                {t('recorder.record')}
              </Button>
            )}
          </div>
          {/* What Stop & Save did sits right under the buttons, where the operator looks after
              pressing; below the capture rows it falls out of sight on a 1080-line screen. */}
          {recorder.error && (
            <div className="qv-recorder-error" role="alert">
              {recorder.error}
            </div>
          )}
          {!recorder.recording && recorder.lastSaved && (
            <div className="qv-recorder-saved" role="status">
              {t('recorder.saved', { name: recorder.lastSaved })}
            </div>
          )}
          <CaptureRows
            capture={{ width: recorder.captureWidth, height: recorder.captureHeight, fps: recorder.captureFps }}
            disabled={recorder.recording}
            onCapture={(width, height, fps) => void recorder.setCapture(width, height, fps)}
            text={RECORDER_ROWS}
          />
        </section>
        <section className="qv-recorder-right">
          <header className="qv-recorder-list-header">
            <h3>{t('recorder.recordings', { count: entries.length })}</h3>
            <Button variant="ghost" size="sm" onClick={() => void list()}>
              {t('recorder.refresh')}
            </Button>
          </header>
          {folderError && (
            <div className="qv-recorder-error" role="alert">
              {folderError}
            </div>
          )}
          {entries.length === 0 ? (
            <p className="qv-recorder-hint">{loading ? t('recorder.loading') : t('recorder.empty')}</p>
          ) : (
            <ul className="qv-recorder-list">
              {entries.map((entry) => (
                <li key={entry.name}>
                  <div className="qv-recorder-entry">
                    <span className="qv-recorder-name">{entry.name}</span>
                    <span className="qv-recorder-meta">
                      {formatSize(entry.size)} · {new Date(entry.modified).toLocaleString(locale)}
                    </span>
                  </div>
                  <Button
                    variant="ghost"
                    size="sm"
                    title={t('recorder.reveal')}
                    aria-label={t('recorder.reveal')}
                    icon="eye"
                    onClick={() => void openFolder()}
                  />
                  <Button
                    variant="ghost"
                    size="sm"
                    title={t('recorder.delete')}
                    aria-label={t('recorder.delete')}
                    icon="trash"
                    onClick={() => void remove(entry.name)}
                  />
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
