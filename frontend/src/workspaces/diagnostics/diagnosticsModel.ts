// The diagnostics' decisions, with no React: what the readiness checks' answers mean for
// the console's capabilities (which the streaming workspace gates on), and what the
// diagnostics workspace shows for each check, for the jobs that are running and for the load.
import type { BroadcastStatus, NdiStatus, RecordingStatus, SystemInfo, SystemMetrics } from '../../generated/contract';
import type { PillTone } from '../../ui/components/StatusPill';
import type { Translate } from '../../ui/i18n/translate';
import type { Capabilities } from '../streaming/streamingModel';

/** One check's answer: still asked, answered, or failed with the back end's sentence. */
export type Check<T> = { kind: 'pending' } | { kind: 'ok'; value: T } | { kind: 'failed'; message: string };

export const PENDING: Check<never> = { kind: 'pending' };

export interface ReadinessChecks {
  /** Whether the page runs inside the desktop shell, where the back end answers. */
  desktop: boolean;
  info: Check<SystemInfo>;
  ndi: Check<NdiStatus>;
}

/**
 * The capabilities the checks established, or undefined before any of them ran. A capability
 * is reported unavailable only by a check that ran: a failed `system_info` leaves RTMP unknown
 * (the engine may still run; the start itself says if not), while a failed `ndi_status`
 * counts as NDI missing, with its own sentence.
 */
export function capabilitiesOf(checks: ReadinessChecks, t: Translate): Capabilities | undefined {
  const caps: Capabilities = {};
  let ran = false;
  if (checks.info.kind === 'ok') {
    ran = true;
    caps.rtmpAvailable = checks.info.value.ffmpeg_available;
    if (!caps.rtmpAvailable) caps.rtmpReason = t('diagnostics.engineMissing');
  } else if (checks.info.kind === 'failed') {
    ran = true;
  }
  if (!checks.desktop) {
    ran = true;
    caps.ndiAvailable = false;
    caps.ndiReason = t('diagnostics.ndiDesktopOnly');
  } else if (checks.ndi.kind === 'ok') {
    ran = true;
    caps.ndiAvailable = checks.ndi.value.supported;
    if (!checks.ndi.value.supported) caps.ndiReason = checks.ndi.value.reason;
  } else if (checks.ndi.kind === 'failed') {
    ran = true;
    caps.ndiAvailable = false;
    caps.ndiReason = t('diagnostics.ndiCheckFailed');
  }
  return ran ? caps : undefined;
}

/** One line of the workspace: a name, a pill and the sentence under it. */
export interface DiagnosticsRow {
  id: string;
  label: string;
  tone: PillTone;
  state: string;
  detail: string;
}

function checking(id: string, label: string, t: Translate): DiagnosticsRow {
  return {
    id,
    label,
    tone: 'neutral',
    state: t('diagnostics.state.checking'),
    detail: t('diagnostics.checkingDetail'),
  };
}

function notChecked(id: string, label: string, t: Translate, detail: string): DiagnosticsRow {
  return { id, label, tone: 'warning', state: t('diagnostics.state.notChecked'), detail };
}

/** The readiness checks as the operator reads them: the media engine, window capture, NDI. */
export function readinessRows(checks: ReadinessChecks, t: Translate): DiagnosticsRow[] {
  const engineLabel = t('diagnostics.check.engine');
  const captureLabel = t('diagnostics.check.capture');
  const ndiLabel = t('diagnostics.check.ndi');
  const ready = t('diagnostics.state.ready');
  const unavailable = t('diagnostics.state.unavailable');
  const rows: DiagnosticsRow[] = [];

  const { info } = checks;
  if (info.kind === 'pending') {
    rows.push(checking('engine', engineLabel, t), checking('capture', captureLabel, t));
  } else if (info.kind === 'failed') {
    const detail = t('diagnostics.infoFailed', { message: info.message });
    rows.push(notChecked('engine', engineLabel, t, detail), notChecked('capture', captureLabel, t, detail));
  } else {
    const { value } = info;
    rows.push(
      value.ffmpeg_available
        ? {
            id: 'engine',
            label: engineLabel,
            tone: 'success',
            state: ready,
            detail: t('diagnostics.engineReady', { encoder: value.h264_encoder }),
          }
        : {
            id: 'engine',
            label: engineLabel,
            tone: 'error',
            state: unavailable,
            detail: t('diagnostics.engineMissing'),
          },
      {
        id: 'capture',
        label: captureLabel,
        tone: value.windows_graphics_capture_supported ? 'success' : 'error',
        state: value.windows_graphics_capture_supported ? ready : unavailable,
        // Why capture cannot run is the back end's own sentence, shown as it comes.
        detail: value.windows_graphics_capture_supported
          ? t('diagnostics.captureReady')
          : value.windows_graphics_capture_reason,
      },
    );
  }

  const caps = capabilitiesOf(checks, t);
  if (caps?.ndiAvailable === undefined) rows.push(checking('ndi', ndiLabel, t));
  else if (caps.ndiAvailable) {
    rows.push({ id: 'ndi', label: ndiLabel, tone: 'success', state: ready, detail: t('diagnostics.ndiReady') });
  } else {
    const failed = checks.desktop && checks.ndi.kind === 'failed';
    rows.push({
      id: 'ndi',
      label: ndiLabel,
      tone: failed ? 'warning' : 'neutral',
      state: failed ? t('diagnostics.state.notChecked') : unavailable,
      detail: caps.ndiReason ?? '',
    });
  }
  return rows;
}

export interface ActivityChecks {
  recording: Check<RecordingStatus>;
  broadcast: Check<BroadcastStatus>;
}

function sizeText(width: number, height: number, fps: number, t: Translate): string {
  return t('diagnostics.captureSize', { width, height, fps });
}

/** The recording and the broadcast as the last polls found them. */
export function activityRows(checks: ActivityChecks, t: Translate): DiagnosticsRow[] {
  const rows: DiagnosticsRow[] = [];
  const recordingLabel = t('diagnostics.activity.recording');
  const { recording } = checks;
  if (recording.kind === 'pending') rows.push(checking('recording', recordingLabel, t));
  else if (recording.kind === 'failed') {
    rows.push(
      notChecked('recording', recordingLabel, t, t('diagnostics.recordingFailed', { message: recording.message })),
    );
  } else if (recording.value.error) {
    rows.push({
      id: 'recording',
      label: recordingLabel,
      tone: 'error',
      state: t('diagnostics.state.error'),
      detail: recording.value.error,
    });
  } else if (recording.value.active) {
    const { width, height, fps } = recording.value;
    rows.push({
      id: 'recording',
      label: recordingLabel,
      tone: 'live',
      state: t('diagnostics.state.recording'),
      detail: sizeText(width, height, fps, t),
    });
  } else {
    rows.push({
      id: 'recording',
      label: recordingLabel,
      tone: 'neutral',
      state: t('diagnostics.state.idle'),
      detail: t('diagnostics.recordingIdle'),
    });
  }

  const broadcastLabel = t('diagnostics.activity.broadcast');
  const { broadcast } = checks;
  if (broadcast.kind === 'pending') rows.push(checking('broadcast', broadcastLabel, t));
  else if (broadcast.kind === 'failed') {
    rows.push(
      notChecked('broadcast', broadcastLabel, t, t('diagnostics.broadcastFailed', { message: broadcast.message })),
    );
  } else if (!broadcast.value.active) {
    rows.push({
      id: 'broadcast',
      label: broadcastLabel,
      tone: 'neutral',
      state: t('diagnostics.state.idle'),
      detail: t('diagnostics.broadcastIdle'),
    });
  } else {
    const { destinations, width, height, fps } = broadcast.value;
    const failing = destinations.find((destination) => destination.error);
    const count = t(destinations.length === 1 ? 'diagnostics.destinationOne' : 'diagnostics.destinationMany', {
      count: destinations.length,
    });
    rows.push(
      failing
        ? {
            id: 'broadcast',
            label: broadcastLabel,
            tone: 'error',
            state: t('diagnostics.state.error'),
            detail: failing.error ?? '',
          }
        : {
            id: 'broadcast',
            label: broadcastLabel,
            tone: 'live',
            state: t('diagnostics.state.live'),
            detail: `${count} · ${sizeText(width, height, fps, t)}`,
          },
    );
  }
  return rows;
}

/** A whole number of mebibytes as the operator reads it: "15.6 GB", or "512 MB" below one. */
export function sizeOfMb(mb: number, locale: string, t: Translate): string {
  if (mb < 1024) return t('diagnostics.unit.mb', { size: Math.round(mb).toLocaleString(locale) });
  const gb = mb / 1024;
  const digits = gb < 100 ? 1 : 0;
  const size = gb.toLocaleString(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits });
  return t('diagnostics.unit.gb', { size });
}

/** A load figure, 0 to 100 whole; none when the back end could not measure it. */
export function percentOf(value: number | null | undefined): number | null {
  if (value === null || value === undefined || !Number.isFinite(value)) return null;
  return Math.min(100, Math.max(0, Math.round(value)));
}

/** The tone of a load bar: warning from 75 %, error from 90 %. */
export function loadTone(percent: number | null): PillTone {
  if (percent === null) return 'neutral';
  if (percent >= 90) return 'error';
  if (percent >= 75) return 'warning';
  return 'success';
}

export type MetricsCheck = Check<SystemMetrics>;
