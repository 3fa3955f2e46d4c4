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
import { CAPTURE_PRESETS, FPS_CHOICES, formatElapsed, formatSize } from './recordingFormat';
import './recordings.css';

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

  const record = () => void recorder.start(audio.enabled ? audio.device : null);
  const stop = async () => {
    if (await recorder.stop()) await list();
  };

  const withAudio = audio.enabled && audio.device !== null;
  const sizeValue = `${recorder.captureWidth}x${recorder.captureHeight}`;
  const knownSize = CAPTURE_PRESETS.some((preset) => `${preset.width}x${preset.height}` === sizeValue);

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
                <Button variant="live" onClick={() => void stop()}>
                  {t('recorder.stop')}
                </Button>
                <Button variant="ghost" title={t('recorder.abortTitle')} onClick={() => void recorder.cancel()}>
                  {t('recorder.abort')}
                </Button>
              </>
            ) : (
              <Button variant="primary" title={t('recorder.recordTitle')} onClick={record}>
                {t('recorder.record')}
              </Button>
            )}
          </div>
          <div className="qv-recorder-row">
            <label htmlFor="qv-recorder-size">{t('recorder.capture')}</label>
            <select
              id="qv-recorder-size"
              title={t('recorder.resolutionTitle')}
              value={sizeValue}
              disabled={recorder.recording}
              onChange={(event) => {
                const preset = CAPTURE_PRESETS.find((p) => `${p.width}x${p.height}` === event.target.value);
                if (preset) void recorder.setCapture(preset.width, preset.height, recorder.captureFps);
              }}
            >
              {!knownSize && <option value={sizeValue}>{`${recorder.captureWidth}×${recorder.captureHeight}`}</option>}
              {CAPTURE_PRESETS.map((preset) => (
                <option key={preset.label} value={`${preset.width}x${preset.height}`}>
                  {preset.label}
                </option>
              ))}
            </select>
            <select
              title={t('recorder.fpsTitle')}
              aria-label={t('recorder.fpsTitle')}
              value={recorder.captureFps}
              disabled={recorder.recording}
              onChange={(event) =>
                void recorder.setCapture(recorder.captureWidth, recorder.captureHeight, Number(event.target.value))
              }
            >
              {FPS_CHOICES.map((fps) => (
                <option key={fps} value={fps}>
                  {t('recorder.fps', { fps })}
                </option>
              ))}
            </select>
            <p className="qv-recorder-hint">{t('recorder.captureHint')}</p>
          </div>
          <div className="qv-recorder-row">
            <label>
              <input
                type="checkbox"
                checked={audio.enabled}
                onChange={(event) => audio.setEnabled(event.target.checked)}
              />{' '}
              {t('recorder.programAudio')}
            </label>
            <select
              title={t('recorder.inputTitle')}
              aria-label={t('recorder.inputTitle')}
              value={audio.device ?? ''}
              disabled={audio.devices.length === 0}
              onChange={(event) => audio.setDevice(event.target.value || null)}
            >
              <option value="">{t('recorder.selectInput')}</option>
              {audio.devices.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
            {audio.enabled && audio.device === null && (
              <p className="qv-recorder-warning">{t('recorder.inputNeeded')}</p>
            )}
            <p className="qv-recorder-hint">{t('recorder.audioHint')}</p>
          </div>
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
