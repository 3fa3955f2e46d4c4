// The media transport of a preview card: its state, what each control does to it,
// and the two window-to-window messages with which the console drives the media
// that the projector plays ("media-control") and hears back how it plays
// ("media-state"). Pure functions; the card holds the state and the element.
import type { DisplayItem } from '../../store/backend';

export interface TransportState {
  playing: boolean;
  muted: boolean;
  /** Seconds from the start. */
  position: number;
  /** Seconds; 0 while the length is not known. */
  duration: number;
  /** 0 to 1. */
  volume: number;
  speed: number;
}

/** Where every new item starts. */
export const INITIAL_TRANSPORT: TransportState = {
  playing: false,
  muted: true,
  position: 0,
  duration: 0,
  volume: 1,
  speed: 1,
};

export const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;
export const SKIP_SECONDS = 10;

/** The media-control message: `action`, and only the value its action needs. */
export type MediaControl =
  | { action: 'video-play-pause' | 'video-restart' | 'video-mute-toggle' }
  | { action: 'video-seek'; currentTime: number }
  | { action: 'video-volume'; volume: number }
  | { action: 'video-rate'; rate: number };

/** What an audience window reports of its live media element. */
export interface MediaStateMessage {
  playing: boolean;
  currentTime: number;
  duration: number;
  volume: number;
  muted: boolean;
  rate: number;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The position after a skip of `delta` seconds, kept between 0 and the duration.
 *  Before the duration is known the range is 0 to 0, so a skip lands at the start. */
export function skipTarget(position: number, duration: number, delta: number): number {
  const end = finite(duration) && duration > 0 ? duration : 0;
  const from = finite(position) ? position : 0;
  return Math.min(end, Math.max(0, from + delta));
}

/** The seek slider's upper end: the duration, or 100 while it is not known. */
export function seekMax(duration: number): number {
  return finite(duration) && duration > 0 ? duration : 100;
}

/** Whole minutes, ":" and two-digit seconds; negative or not finite reads "0:00". */
export function formatTime(seconds: number): string {
  if (!finite(seconds) || seconds < 0) return '0:00';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The mute button shows the muted symbol while muted or at volume 0. */
export function showsMuted(state: Pick<TransportState, 'muted' | 'volume'>): boolean {
  return state.muted || state.volume <= 0;
}

/** Reads a media-state payload; null for the start-up message and anything malformed. */
export function readMediaState(payload: unknown): MediaStateMessage | null {
  if (payload === null || typeof payload !== 'object') return null;
  const data = payload as Record<string, unknown>;
  if (typeof data.playing !== 'boolean' || typeof data.muted !== 'boolean') return null;
  if (!finite(data.currentTime) || !finite(data.volume)) return null;
  return {
    playing: data.playing,
    currentTime: data.currentTime,
    duration: finite(data.duration) ? data.duration : 0,
    volume: data.volume,
    muted: data.muted,
    rate: finite(data.rate) ? data.rate : 1,
  };
}

/** A remote card takes playing, muting, position and volume from every report, the
 *  duration only when one is known, and keeps its own speed. */
export function applyMediaState(state: TransportState, message: MediaStateMessage): TransportState {
  return {
    ...state,
    playing: message.playing,
    muted: message.muted,
    position: message.currentTime,
    volume: message.volume,
    duration: message.duration > 0 ? message.duration : state.duration,
  };
}

export type TransportLayout = 'full' | 'compact' | 'player' | 'none';

/** Which transport a card shows for an item: a full bar for a local video, a compact
 *  floating bar for remote video or audio, the audio player's own controls for a
 *  local audio item, nothing for anything else. */
export function transportLayout(item: DisplayItem | null, local: boolean): TransportLayout {
  if (item?.type !== 'Media') return 'none';
  const kind = item.data.media_type;
  if (kind === 'Video') return local ? 'full' : 'compact';
  if (kind === 'Audio') return local ? 'player' : 'compact';
  return 'none';
}

/** Whether a live item is media whose playback an audience window reports. */
export function isPlayableMedia(item: DisplayItem | null | undefined): boolean {
  return item?.type === 'Media' && (item.data.media_type === 'Video' || item.data.media_type === 'Audio');
}
