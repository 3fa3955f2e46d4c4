// The streaming workspace's pure parts: the destination presets, the list kept in the
// "stream-main" output configuration (with the move from its older single-destination
// record), the arguments of a start, the Go Live gating and the cards' state pills.
import type { BroadcastStatus, OutputConfig, StreamDest, StreamDestination } from '../../generated/contract';
import type { TranslationKey } from '../../ui/i18n/en';

export const STREAM_CONFIG_ID = 'stream-main';

export interface StreamPreset {
  platform: string;
  label: string;
  mode: 'rtmp' | 'ndi';
  url: string;
  hintKey: TranslationKey;
}

export const STREAM_DESTINATION_PRESETS: readonly StreamPreset[] = [
  {
    platform: 'youtube',
    label: 'YouTube',
    mode: 'rtmp',
    url: 'rtmp://a.rtmp.youtube.com/live2',
    hintKey: 'streamer.hint.youtube',
  },
  {
    platform: 'facebook',
    label: 'Facebook Live',
    mode: 'rtmp',
    url: 'rtmp://live-api-s.facebook.com:80/rtmp',
    hintKey: 'streamer.hint.facebook',
  },
  {
    platform: 'twitch',
    label: 'Twitch',
    mode: 'rtmp',
    url: 'rtmp://live.twitch.tv/app',
    hintKey: 'streamer.hint.twitch',
  },
  { platform: 'custom-rtmp', label: 'Custom RTMP', mode: 'rtmp', url: '', hintKey: 'streamer.hint.custom' },
  { platform: 'ndi', label: 'NDI', mode: 'ndi', url: '', hintKey: 'streamer.hint.ndi' },
];

export function presetOf(platform: string): StreamPreset {
  return (
    STREAM_DESTINATION_PRESETS.find((preset) => preset.platform === platform) ??
    STREAM_DESTINATION_PRESETS.find((preset) => preset.platform === 'custom-rtmp')!
  );
}

export function newStreamDestinationId(now = Date.now(), random = Math.random): string {
  let tail = '';
  for (let i = 0; i < 6; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `dest-${now.toString(36)}-${tail}`;
}

export function destinationFromPreset(platform: string, id = newStreamDestinationId()): StreamDestination {
  const preset = presetOf(platform);
  return {
    id,
    label: preset.label,
    platform: preset.platform,
    mode: preset.mode,
    url: preset.url,
    enabled: true,
    audio: true,
  };
}

/** A new platform: the preset's label, platform, mode and address; the rest stays. */
export function withPlatform(destination: StreamDestination, platform: string): StreamDestination {
  const preset = presetOf(platform);
  return { ...destination, label: preset.label, platform: preset.platform, mode: preset.mode, url: preset.url };
}

const shown = (destination: StreamDestination) => destination.mode === 'rtmp' || destination.mode === 'ndi';

/**
 * The list "stream-main" holds: its RTMP and NDI destinations; or, when it has none, one
 * "Custom RTMP" destination made from its older single-destination record (`migrated`
 * true: the caller saves it); or none when there is nothing to load.
 */
export function loadDestinations(
  outputs: readonly OutputConfig[],
  makeId: () => string = newStreamDestinationId,
): { list: StreamDestination[]; migrated: boolean } | null {
  const config = outputs.find((output) => output.id === STREAM_CONFIG_ID);
  if (!config) return null;
  const listed = (config.stream_destinations ?? []).filter(shown);
  if (listed.length > 0) return { list: listed, migrated: false };
  const older = config.streaming;
  if (older && older.mode === 'rtmp' && older.url) {
    const destination: StreamDestination = {
      id: makeId(),
      label: 'Custom RTMP',
      platform: 'custom-rtmp',
      mode: 'rtmp',
      url: older.url,
      enabled: true,
      audio: true,
    };
    if (older.stream_key !== undefined) destination.stream_key = older.stream_key;
    return { list: [destination], migrated: true };
  }
  return null;
}

/** The outputs list with "stream-main" holding `list`; the others unchanged. */
export function withDestinations(outputs: readonly OutputConfig[], list: StreamDestination[]): OutputConfig[] {
  return outputs.map((output) => (output.id === STREAM_CONFIG_ID ? { ...output, stream_destinations: list } : output));
}

export interface Capabilities {
  /** Unknown (undefined) counts as available: only a check that ran and failed blocks. */
  rtmpAvailable?: boolean;
  rtmpReason?: string;
  ndiAvailable?: boolean;
  ndiReason?: string;
}

const enabledOf = (list: StreamDestination[], mode: string) =>
  list.some((destination) => destination.enabled && destination.mode === mode);

/** The reason a missing capability blocks Go Live All (NDI first), or null. */
export function blockingReason(
  list: StreamDestination[],
  caps: Capabilities,
): { kind: 'ndi' | 'rtmp'; reason: string } | null {
  if (caps.ndiAvailable === false && enabledOf(list, 'ndi')) return { kind: 'ndi', reason: caps.ndiReason ?? '' };
  if (caps.rtmpAvailable === false && enabledOf(list, 'rtmp')) return { kind: 'rtmp', reason: caps.rtmpReason ?? '' };
  return null;
}

export interface GoLiveGate {
  enabled: boolean;
  /** A translation key and its values. */
  tooltip: { key: TranslationKey; values?: Record<string, string> };
}

export function goLiveGate(
  list: StreamDestination[],
  caps: Capabilities,
  state: { active: boolean; pending: boolean; outputVisible: boolean },
): GoLiveGate {
  const anyEnabled = list.some((destination) => destination.enabled && shown(destination));
  const blocked = blockingReason(list, caps);
  const enabled = !state.active && !state.pending && anyEnabled && blocked === null;
  if (!anyEnabled) return { enabled, tooltip: { key: 'streamer.tip.enableOne' } };
  if (blocked) {
    return {
      enabled,
      tooltip: {
        key: blocked.kind === 'ndi' ? 'streamer.ndiUnavailable' : 'streamer.rtmpUnavailable',
        values: { reason: blocked.reason },
      },
    };
  }
  return { enabled, tooltip: { key: state.outputVisible ? 'streamer.tip.goLive' : 'streamer.tip.openOutput' } };
}

/** What Go Live All sends: the enabled destinations, and audio only with an enabled RTMP one. */
export function startDestinations(
  list: StreamDestination[],
  audio: { enabled: boolean; device: string | null },
): { destinations: StreamDest[]; audioDevice: string | null } {
  const sent = list.filter((destination) => destination.enabled && shown(destination));
  const device = audio.device && audio.device.trim() ? audio.device : null;
  const audioDevice = audio.enabled && device && enabledOf(sent, 'rtmp') ? device : null;
  return {
    audioDevice,
    destinations: sent.map((destination) => ({
      id: destination.id,
      label: destination.label,
      mode: destination.mode,
      url: destination.url,
      streamKey: destination.stream_key ?? null,
      enabled: true,
      audio: audioDevice !== null,
    })),
  };
}

export type DestinationState = 'offline' | 'live' | 'error';

export function destinationState(status: BroadcastStatus, id: string): DestinationState {
  if (!status.active) return 'offline';
  const reported = status.destinations.find((destination) => destination.id === id);
  if (!reported) return 'offline';
  return reported.error ? 'error' : 'live';
}

export const IDLE_BROADCAST: BroadcastStatus = {
  active: false,
  captureSessionId: null,
  width: 0,
  height: 0,
  fps: 0,
  startedMs: 0,
  destinations: [],
};
