// The program-audio input the operator chose, shared by the recorder, the streamer and the
// assistant. The choice survives restarts in a local preference; whether program audio is
// used does not.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { invoke } from '../../store/backend';
import { PREF_KEYS, readPref, writePref } from '../../store/prefs';

export interface ProgramAudioValue {
  enabled: boolean;
  devices: string[];
  device: string | null;
  setEnabled(enabled: boolean): void;
  setDevice(device: string | null): void;
  refreshDevices(): Promise<void>;
}

const ProgramAudioContext = createContext<ProgramAudioValue | null>(null);

export function useProgramAudio(): ProgramAudioValue {
  const value = useContext(ProgramAudioContext);
  if (!value) throw new Error('useProgramAudio must be used within ProgramAudioProvider');
  return value;
}

function storedDevice(): string | null {
  const stored = readPref(PREF_KEYS.programAudioDevice)?.trim();
  return stored ? stored : null;
}

export function ProgramAudioProvider({ children }: { children: ReactNode }) {
  const [enabled, setEnabled] = useState(false);
  const [devices, setDevices] = useState<string[]>([]);
  const [device, setDeviceState] = useState<string | null>(storedDevice);
  const deviceRef = useRef(device);
  deviceRef.current = device;

  const setDevice = useCallback((name: string | null) => {
    setDeviceState(name);
    writePref(PREF_KEYS.programAudioDevice, name && name.trim() ? name : null);
  }, []);

  const refreshDevices = useCallback(async () => {
    try {
      const listed = (await invoke('audio_devices')) ?? [];
      setDevices(listed);
      const chosen = deviceRef.current;
      if (chosen !== null && !listed.includes(chosen)) {
        writePref(PREF_KEYS.programAudioDevice, null);
        setDeviceState(null);
      }
    } catch {
      setDevices([]);
    }
  }, []);

  useEffect(() => {
    void refreshDevices();
  }, [refreshDevices]);

  const value: ProgramAudioValue = { enabled, devices, device, setEnabled, setDevice, refreshDevices };
  return <ProgramAudioContext.Provider value={value}>{children}</ProgramAudioContext.Provider>;
}
