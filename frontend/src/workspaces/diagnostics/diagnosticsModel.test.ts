import { describe, expect, it } from 'vitest';
import type { BroadcastStatus, StreamDestination } from '../../generated/contract';
import { ndiStatus, recordingStatus, systemInfo } from '../../test/records';
import { translate, type Locale } from '../../ui/i18n/translate';
import { IDLE_BROADCAST, goLiveGate } from '../streaming/streamingModel';
import {
  PENDING,
  activityRows,
  capabilitiesOf,
  loadTone,
  percentOf,
  readinessRows,
  sizeOfMb,
  type ActivityChecks,
  type ReadinessChecks,
} from './diagnosticsModel';

const t = (key: Parameters<typeof translate>[1], values?: Record<string, string | number>) =>
  translate('en', key, values);
const ok = <T>(value: T) => ({ kind: 'ok' as const, value });
const failed = (message: string) => ({ kind: 'failed' as const, message });

const ENGINE_MISSING = 'The built-in media engine is unavailable. Reinstall Quorvane to restore streaming.';
const NO_NDI_IN_BUILD = 'NDI output is not available in this build of Quorvane.';

const rtmpDestination: StreamDestination = {
  id: 'a',
  label: 'Room',
  platform: 'custom-rtmp',
  mode: 'rtmp',
  url: 'rtmp://127.0.0.1/live',
  enabled: true,
  audio: true,
};
const ndiDestination: StreamDestination = { ...rtmpDestination, id: 'n', platform: 'ndi', mode: 'ndi', url: '' };

/** The pill and sentence of every readiness row, as "state: detail". */
const seen = (checks: ReadinessChecks) =>
  Object.fromEntries(readinessRows(checks, t).map((row) => [row.id, `${row.state}: ${row.detail}`]));

/** What the streaming workspace's Go Live button says with this destination enabled. */
const goLiveTip = (checks: ReadinessChecks, destination: StreamDestination) => {
  const gate = goLiveGate([destination], capabilitiesOf(checks, t) ?? {}, {
    active: false,
    pending: false,
    outputVisible: true,
  });
  return `${gate.enabled ? 'enabled' : 'disabled'}: ${t(gate.tooltip.key, gate.tooltip.values)}`;
};

describe('the readiness checks, from the system’s state to what the operator sees', () => {
  const cases: {
    name: string;
    checks: ReadinessChecks;
    rows: Record<string, string>;
    rtmp: string;
    ndi: string;
  }[] = [
    {
      name: 'before any answer nothing is blocked and every row is being checked',
      checks: { desktop: true, info: PENDING, ndi: PENDING },
      rows: {
        engine: 'Checking…: Waiting for the answer…',
        capture: 'Checking…: Waiting for the answer…',
        ndi: 'Checking…: Waiting for the answer…',
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: 'enabled: Go live on every enabled destination',
    },
    {
      name: 'a working computer in a build without NDI',
      checks: { desktop: true, info: ok(systemInfo()), ndi: ok(ndiStatus()) },
      rows: {
        engine: 'Ready: Recordings and streams can start; video is encoded with libx264.',
        capture: 'Ready: The output window can be captured for recording and streaming.',
        ndi: `Unavailable: ${NO_NDI_IN_BUILD}`,
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: `disabled: NDI is unavailable: ${NO_NDI_IN_BUILD}`,
    },
    {
      name: 'the media engine hidden from the program',
      checks: {
        desktop: true,
        info: ok(systemInfo({ ffmpeg_available: false, h264_encoder: 'unavailable' })),
        ndi: ok(ndiStatus()),
      },
      rows: {
        engine: `Unavailable: ${ENGINE_MISSING}`,
        capture: 'Ready: The output window can be captured for recording and streaming.',
        ndi: `Unavailable: ${NO_NDI_IN_BUILD}`,
      },
      rtmp: `disabled: RTMP is unavailable: ${ENGINE_MISSING}`,
      ndi: `disabled: NDI is unavailable: ${NO_NDI_IN_BUILD}`,
    },
    {
      name: 'no display to capture from',
      checks: {
        desktop: true,
        info: ok(
          systemInfo({
            windows_graphics_capture_supported: false,
            windows_graphics_capture_reason: 'X11 connection: the connection failed',
          }),
        ),
        ndi: ok(ndiStatus({ supported: true, reason: '' })),
      },
      rows: {
        engine: 'Ready: Recordings and streams can start; video is encoded with libx264.',
        capture: 'Unavailable: X11 connection: the connection failed',
        ndi: 'Ready: NDI sources can be published on the local network.',
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: 'enabled: Go live on every enabled destination',
    },
    {
      name: 'system_info failing leaves RTMP unknown, so it blocks nothing, and says why on screen',
      checks: { desktop: true, info: failed('poisoned lock: another task failed inside'), ndi: PENDING },
      rows: {
        engine: 'Not checked: Could not check this computer: poisoned lock: another task failed inside',
        capture: 'Not checked: Could not check this computer: poisoned lock: another task failed inside',
        ndi: 'Checking…: Waiting for the answer…',
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: 'enabled: Go live on every enabled destination',
    },
    {
      name: 'ndi_status failing counts as NDI missing',
      checks: { desktop: true, info: ok(systemInfo()), ndi: failed('Command ndi_status not found') },
      rows: {
        engine: 'Ready: Recordings and streams can start; video is encoded with libx264.',
        capture: 'Ready: The output window can be captured for recording and streaming.',
        ndi: 'Not checked: Could not check NDI support.',
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: 'disabled: NDI is unavailable: Could not check NDI support.',
    },
    {
      name: 'outside the desktop shell NDI is missing without asking',
      checks: { desktop: false, info: PENDING, ndi: PENDING },
      rows: {
        engine: 'Checking…: Waiting for the answer…',
        capture: 'Checking…: Waiting for the answer…',
        ndi: 'Unavailable: NDI output requires the desktop app.',
      },
      rtmp: 'enabled: Go live on every enabled destination',
      ndi: 'disabled: NDI is unavailable: NDI output requires the desktop app.',
    },
  ];
  it.each(cases)('$name', ({ checks, rows, rtmp, ndi }) => {
    expect(seen(checks)).toEqual(rows);
    expect(goLiveTip(checks, rtmpDestination)).toBe(rtmp);
    expect(goLiveTip(checks, ndiDestination)).toBe(ndi);
  });

  it('has no capabilities before a check ran, and only the ones a check settled after', () => {
    expect(capabilitiesOf({ desktop: true, info: PENDING, ndi: PENDING }, t)).toBeUndefined();
    expect(capabilitiesOf({ desktop: true, info: ok(systemInfo()), ndi: PENDING }, t)).toEqual({
      rtmpAvailable: true,
    });
    expect(capabilitiesOf({ desktop: true, info: failed('x'), ndi: PENDING }, t)).toEqual({});
  });

  it.each<Locale>(['es', 'fr'])('says the engine and NDI sentences in %s', (locale) => {
    const local = (key: Parameters<typeof translate>[1]) => translate(locale, key);
    const caps = capabilitiesOf(
      { desktop: true, info: ok(systemInfo({ ffmpeg_available: false })), ndi: failed('x') },
      local,
    );
    expect(caps?.rtmpReason).toBe(translate(locale, 'diagnostics.engineMissing'));
    expect(caps?.rtmpReason).not.toBe(ENGINE_MISSING);
    expect(caps?.ndiReason).not.toBe('Could not check NDI support.');
  });
});

describe('what is running now', () => {
  const broadcast = (errors: (string | null)[]): BroadcastStatus => ({
    ...IDLE_BROADCAST,
    active: true,
    width: 1920,
    height: 1080,
    fps: 30,
    destinations: errors.map((error, index) => ({
      id: `d${index}`,
      label: `Room ${index}`,
      active: error === null,
      url: null,
      frames: 0,
      bytes: 0,
      error,
      audioAttached: false,
    })),
  });
  const cases: { name: string; checks: ActivityChecks; recording: string; broadcast: string }[] = [
    {
      name: 'nothing answered yet',
      checks: { recording: PENDING, broadcast: PENDING },
      recording: 'neutral Checking…: Waiting for the answer…',
      broadcast: 'neutral Checking…: Waiting for the answer…',
    },
    {
      name: 'both idle',
      checks: { recording: ok(recordingStatus()), broadcast: ok(IDLE_BROADCAST) },
      recording: 'neutral Idle: No recording is running.',
      broadcast: 'neutral Idle: No broadcast is running.',
    },
    {
      name: 'recording, and live to one destination',
      checks: {
        recording: ok(recordingStatus({ active: true, width: 1280, height: 720, fps: 25 })),
        broadcast: ok(broadcast([null])),
      },
      recording: 'live Recording: 1280×720 at 25 fps',
      broadcast: 'live Live: 1 destination · 1920×1080 at 30 fps',
    },
    {
      name: 'a recording that failed, and a destination that stopped publishing',
      checks: {
        recording: ok(recordingStatus({ active: true, error: 'The recording stopped: the disk is full.' })),
        broadcast: ok(broadcast([null, 'This destination stopped publishing: Connection refused'])),
      },
      recording: 'error Error: The recording stopped: the disk is full.',
      broadcast: 'error Error: This destination stopped publishing: Connection refused',
    },
    {
      name: 'polls that fail say so',
      checks: { recording: failed('timed out'), broadcast: failed('timed out') },
      recording: 'warning Not checked: Could not check the recording: timed out',
      broadcast: 'warning Not checked: Could not check the broadcast: timed out',
    },
  ];
  it.each(cases)('$name', ({ checks, recording, broadcast: expected }) => {
    const rows = Object.fromEntries(
      activityRows(checks, t).map((row) => [row.id, `${row.tone} ${row.state}: ${row.detail}`]),
    );
    expect(rows).toEqual({ recording, broadcast: expected });
  });
  it('counts two destinations in the plural', () => {
    const [, row] = activityRows({ recording: PENDING, broadcast: ok(broadcast([null, null])) }, t);
    expect(row.detail).toBe('2 destinations · 1920×1080 at 30 fps');
  });
});

describe('the computer’s figures', () => {
  it.each<[number, Locale, string]>([
    [512, 'en', '512 MB'],
    [16_000, 'en', '15.6 GB'],
    [500_000, 'en', '488 GB'],
    [16_000, 'fr', '15,6 Go'],
  ])('%d MiB in %s reads %s', (mb, locale, text) => {
    const local = (key: Parameters<typeof translate>[1], values?: Record<string, string | number>) =>
      translate(locale, key, values);
    expect(sizeOfMb(mb, locale, local).replace(/\u202f|\u00a0/g, ' ')).toBe(text);
  });
  it.each([
    [null, null, 'neutral'],
    [Number.NaN, null, 'neutral'],
    [12.4, 12, 'success'],
    [80, 80, 'warning'],
    [97.6, 98, 'error'],
    [140, 100, 'error'],
  ])('a load of %s shows %s (%s)', (value, percent, tone) => {
    expect(percentOf(value)).toBe(percent);
    expect(loadTone(percentOf(value))).toBe(tone);
  });
});
