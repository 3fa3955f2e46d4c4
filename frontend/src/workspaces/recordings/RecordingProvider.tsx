// The recording as the whole console follows it: mounted with the console, so a recording
// keeps being followed while the operator works in other workspaces. The back end sends no
// event for a recording, so this is the console's one reader of `recording_status`: once at
// mount and every 500 ms while recording. It opens the door the recorder's actions use.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import type { RecordingStatus } from '../../generated/contract';
import { asJson, invoke, messageOf } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from './ProgramAudioProvider';
import { openRecorderDoor } from './recorderActions';
import { captureSettings, withCapture } from './recordingFormat';

export interface RecordingValue {
  status: RecordingStatus | null;
  recording: boolean;
  elapsed: number;
  lastSaved: string | null;
  error: string | null;
  captureWidth: number;
  captureHeight: number;
  captureFps: number;
  /** Answers whether the recording started. */
  start(device: string | null): Promise<boolean>;
  stop(): Promise<string | null>;
  /** Answers whether the recording ended. */
  cancel(): Promise<boolean>;
  setCapture(width: number, height: number, fps: number): Promise<void>;
}

const RecordingContext = createContext<RecordingValue | null>(null);

export function useRecording(): RecordingValue {
  const value = useContext(RecordingContext);
  if (!value) throw new Error('useRecording must be used within RecordingProvider');
  return value;
}

const POLL_MS = 500;
const TICK_MS = 250;

export function RecordingProvider({ children }: { children: ReactNode }) {
  const t = useT();
  const outputs = useConsoleStore((state) => state.outputs);
  const audio = useProgramAudio();
  const [status, setStatus] = useState<RecordingStatus | null>(null);
  const [lastSaved, setLastSaved] = useState<string | null>(null);
  const [ownError, setOwnError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const recording = status?.active ?? false;
  // A start or stop in flight: a second press of the same key waits for its answer rather
  // than sending the command again.
  const acting = useRef(false);
  const { width: captureWidth, height: captureHeight, fps: captureFps } = captureSettings(outputs);

  const refresh = useCallback(async () => {
    try {
      setStatus(await invoke('recording_status'));
    } catch (error) {
      console.error('recording_status failed:', error);
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(() => {
    if (!recording) return undefined;
    const poll = window.setInterval(() => void refresh(), POLL_MS);
    const tick = window.setInterval(() => setNow(Date.now()), TICK_MS);
    return () => {
      window.clearInterval(poll);
      window.clearInterval(tick);
    };
  }, [recording, refresh]);

  const start = useCallback(
    async (device: string | null) => {
      if (recording || acting.current) return false;
      acting.current = true;
      setOwnError(null);
      const audioDevice = device && device.trim() ? device : null;
      try {
        const answer = await invoke('recording_start', {
          width: captureWidth,
          height: captureHeight,
          fps: captureFps,
          audioDevice,
        });
        setStatus(answer);
        setLastSaved(null);
        setNow(Date.now());
        return true;
      } catch (error) {
        setOwnError(t('recorder.error.start', { message: messageOf(error) }));
        return false;
      } finally {
        acting.current = false;
      }
    },
    [recording, captureWidth, captureHeight, captureFps, t],
  );

  const stop = useCallback(async () => {
    if (!recording || acting.current) return null;
    acting.current = true;
    try {
      const saved = await invoke('recording_stop_active');
      setStatus((previous) => (previous ? { ...previous, active: false } : previous));
      setLastSaved(saved.name);
      setOwnError(null);
      return saved.name;
    } catch (error) {
      setOwnError(t('recorder.error.stop', { message: messageOf(error) }));
      setStatus((previous) => (previous ? { ...previous, active: false } : previous));
      return null;
    } finally {
      acting.current = false;
    }
  }, [recording, t]);

  const cancel = useCallback(async () => {
    if (!recording || acting.current) return false;
    acting.current = true;
    setOwnError(null);
    try {
      await invoke('recording_abort');
      setStatus((previous) => (previous ? { ...previous, active: false } : previous));
      return true;
    } catch (error) {
      setOwnError(t('recorder.error.abort', { message: messageOf(error) }));
      return false;
    } finally {
      acting.current = false;
    }
  }, [recording, t]);

  // Record takes the program-audio input the operator chose, wherever the action comes from.
  const device = audio.enabled ? audio.device : null;
  useEffect(
    () => openRecorderDoor({ recording, start: () => start(device), stop, cancel }),
    [recording, start, stop, cancel, device],
  );

  const setCapture = useCallback(async (width: number, height: number, fps: number) => {
    const configs = withCapture(consoleStore.getState().outputs, { width, height, fps });
    try {
      await invoke('outputs_update', { configs: asJson(configs) });
      consoleStore.getState().setOutputs(configs);
    } catch (error) {
      console.error('outputs_update failed:', error);
    }
  }, []);

  const elapsed = recording && status ? Math.max(0, (now - status.startedMs) / 1000) : 0;
  const error = ownError ?? status?.error ?? null;
  // A new value each render: the provider renders only when the recording changes, and then
  // every reader wants the change.
  const value: RecordingValue = {
    status,
    recording,
    elapsed,
    lastSaved,
    error,
    captureWidth,
    captureHeight,
    captureFps,
    start,
    stop,
    cancel,
    setCapture,
  };
  return <RecordingContext.Provider value={value}>{children}</RecordingContext.Provider>;
}
