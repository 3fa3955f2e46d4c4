// The console's readiness checks and live metrics, mounted around the whole console.
// The checks (system_info, ndi_status) run once when the console starts; their capabilities
// gate the streaming workspace's Go Live. The live part (system_metrics, recording_status,
// stream_rtmp_status) is polled only while a view watches it, so a console that never opens
// the diagnostics asks nothing every few seconds. Two contexts: a reader of the capabilities
// is not redrawn by every poll.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { BroadcastStatus, NdiStatus, RecordingStatus, SystemInfo, SystemMetrics } from '../../generated/contract';
import { insideDesktopShell, invoke, messageOf } from '../../store/backend';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { Capabilities } from '../streaming/streamingModel';
import { PENDING, capabilitiesOf, type ActivityChecks, type Check, type ReadinessChecks } from './diagnosticsModel';

export interface SystemDiagnosticsValue {
  /** Absent until a check has run. */
  capabilities?: Capabilities;
  checks: ReadinessChecks;
}

export interface LiveDiagnosticsValue extends ActivityChecks {
  metrics: Check<SystemMetrics>;
  /** Starts the polls for as long as the returned stop is not called. */
  watch(): () => void;
}

const ReadinessContext = createContext<SystemDiagnosticsValue | null>(null);
const LiveContext = createContext<LiveDiagnosticsValue | null>(null);

export function useSystemDiagnostics(): SystemDiagnosticsValue {
  const value = useContext(ReadinessContext);
  if (!value) throw new Error('useSystemDiagnostics must be used within SystemDiagnosticsProvider');
  return value;
}

/** The live metrics and jobs, polled while the caller is mounted. */
export function useLiveDiagnostics(): LiveDiagnosticsValue {
  const value = useContext(LiveContext);
  if (!value) throw new Error('useLiveDiagnostics must be used within SystemDiagnosticsProvider');
  const { watch } = value;
  useEffect(() => watch(), [watch]);
  return value;
}

/** Time between the end of one round of polls and the start of the next. */
export const LIVE_POLL_MS = 2000;

async function ask<T>(call: () => Promise<T>): Promise<Check<T>> {
  try {
    return { kind: 'ok', value: await call() };
  } catch (error) {
    return { kind: 'failed', message: messageOf(error) };
  }
}

export function SystemDiagnosticsProvider({ children }: { children: ReactNode }) {
  const t = useT();
  const [desktop] = useState(insideDesktopShell);
  const [info, setInfo] = useState<Check<SystemInfo>>(PENDING);
  const [ndi, setNdi] = useState<Check<NdiStatus>>(PENDING);
  const [metrics, setMetrics] = useState<Check<SystemMetrics>>(PENDING);
  const [recording, setRecording] = useState<Check<RecordingStatus>>(PENDING);
  const [broadcast, setBroadcast] = useState<Check<BroadcastStatus>>(PENDING);
  const [watchers, setWatchers] = useState(0);

  useEffect(() => {
    let alive = true;
    // Outside the shell the call fails at once with the bridge's own sentence.
    void ask(() => invoke('system_info')).then((answer) => alive && setInfo(answer));
    // Outside the shell NDI is settled without asking (see capabilitiesOf).
    if (desktop) void ask(() => invoke('ndi_status')).then((answer) => alive && setNdi(answer));
    return () => {
      alive = false;
    };
  }, [desktop]);

  const polling = watchers > 0;
  useEffect(() => {
    if (!polling) return undefined;
    let alive = true;
    let timer: number | undefined;
    const round = async () => {
      const [load, job, stream] = await Promise.all([
        ask(() => invoke('system_metrics')),
        ask(() => invoke('recording_status')),
        ask(() => invoke('stream_rtmp_status')),
      ]);
      if (!alive) return;
      setMetrics(load);
      setRecording(job);
      setBroadcast(stream);
      timer = window.setTimeout(() => void round(), LIVE_POLL_MS);
    };
    void round();
    return () => {
      alive = false;
      window.clearTimeout(timer);
    };
  }, [polling]);

  const watch = useCallback(() => {
    setWatchers((count) => count + 1);
    return () => setWatchers((count) => count - 1);
  }, []);

  const checks = useMemo<ReadinessChecks>(() => ({ desktop, info, ndi }), [desktop, info, ndi]);
  const readiness = useMemo<SystemDiagnosticsValue>(() => {
    const capabilities = capabilitiesOf(checks, t);
    return capabilities ? { capabilities, checks } : { checks };
  }, [checks, t]);
  const live = useMemo<LiveDiagnosticsValue>(
    () => ({ metrics, recording, broadcast, watch }),
    [metrics, recording, broadcast, watch],
  );

  return (
    <ReadinessContext.Provider value={readiness}>
      <LiveContext.Provider value={live}>{children}</LiveContext.Provider>
    </ReadinessContext.Provider>
  );
}
