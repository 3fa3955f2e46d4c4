// The transport of one preview card. In local mode every control acts on the card's
// own video element and the card follows that element's events; in remote mode every
// control becomes a media-control message to the audience windows and the card
// follows their media-state reports.
import { useCallback, useEffect, useRef, useState } from 'react';
import { emitWindowEvent, type DisplayItem } from '../../store/backend';
import { itemKey } from '../../store/items';
import { useShellEvent } from '../../store/useShellEvent';
import {
  INITIAL_TRANSPORT,
  SKIP_SECONDS,
  applyMediaState,
  readMediaState,
  skipTarget,
  type MediaControl,
  type TransportState,
} from './mediaTransport';

export interface Transport {
  state: TransportState;
  /** Hand the card's video element here (local mode). */
  attach(element: HTMLVideoElement | null): void;
  playPause(): void;
  skip(direction: 1 | -1): void;
  restart(): void;
  toggleMute(): void;
  setVolume(volume: number): void;
  seek(position: number): void;
  setSpeed(speed: number): void;
}

/** Sends one media-control message; nothing answers it, so a failure is not shown. */
function send(message: MediaControl): void {
  void emitWindowEvent('media-control', message).catch(() => {});
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function useMediaTransport(item: DisplayItem | null, local: boolean): Transport {
  const [state, setState] = useState<TransportState>(INITIAL_TRANSPORT);
  const element = useRef<HTMLVideoElement | null>(null);
  const [attached, setAttached] = useState<HTMLVideoElement | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;

  // Every new item starts over.
  const key = itemKey(item);
  useEffect(() => setState(INITIAL_TRANSPORT), [key]);

  const attach = useCallback((next: HTMLVideoElement | null) => {
    element.current = next;
    setAttached(next);
  }, []);

  // Local mode: the element starts muted at the item's speed and volume, and the card
  // follows its events until it goes away.
  const media = item?.type === 'Media' ? item.data : null;
  const itemRate = finite(media?.playback_rate) ? media.playback_rate : 1;
  const itemVolume = finite(media?.volume) ? media.volume : 1;
  useEffect(() => {
    const video = attached;
    if (!local || !video) return;
    video.muted = true;
    video.playbackRate = itemRate;
    video.volume = itemVolume;
    const update = (patch: Partial<TransportState>) => setState((current) => ({ ...current, ...patch }));
    const onPlay = () => update({ playing: true });
    const onStop = () => update({ playing: false });
    const onTime = () => update({ position: video.currentTime });
    const onDuration = () => {
      if (Number.isFinite(video.duration)) update({ duration: video.duration });
    };
    const events: Array<[string, () => void]> = [
      ['play', onPlay],
      ['pause', onStop],
      ['ended', onStop],
      ['timeupdate', onTime],
      ['durationchange', onDuration],
      ['loadedmetadata', onDuration],
    ];
    for (const [name, listener] of events) video.addEventListener(name, listener);
    return () => {
      for (const [name, listener] of events) video.removeEventListener(name, listener);
    };
  }, [attached, local, itemRate, itemVolume]);

  // Remote mode: the audience windows' reports, in arrival order.
  useShellEvent('media-state', (payload) => {
    if (local) return;
    const message = readMediaState(payload);
    if (message) setState((current) => applyMediaState(current, message));
  });

  const localVideo = (): HTMLVideoElement | null => (local ? element.current : null);

  return {
    state,
    attach,
    playPause: () => {
      if (!local) return send({ action: 'video-play-pause' });
      const video = localVideo();
      if (!video) return;
      if (video.paused) void video.play().catch(() => {});
      else video.pause();
    },
    skip: (direction) => {
      const delta = direction * SKIP_SECONDS;
      if (!local) {
        const { position, duration } = stateRef.current;
        return send({ action: 'video-seek', currentTime: skipTarget(position, duration, delta) });
      }
      const video = localVideo();
      if (!video) return;
      const duration = Number.isFinite(video.duration) ? video.duration : stateRef.current.duration;
      video.currentTime = skipTarget(video.currentTime, duration, delta);
    },
    restart: () => {
      if (!local) return send({ action: 'video-restart' });
      const video = localVideo();
      if (!video) return;
      video.currentTime = 0;
      setState((current) => ({ ...current, position: 0 }));
      void video.play().catch(() => {});
    },
    toggleMute: () => {
      if (!local) return send({ action: 'video-mute-toggle' });
      const video = localVideo();
      if (!video) return;
      video.muted = !video.muted;
      setState((current) => ({ ...current, muted: video.muted }));
    },
    setVolume: (volume) => {
      setState((current) => ({ ...current, volume }));
      if (!local) return send({ action: 'video-volume', volume });
      const video = localVideo();
      if (video) video.volume = volume;
    },
    seek: (position) => {
      setState((current) => ({ ...current, position }));
      if (!local) return send({ action: 'video-seek', currentTime: position });
      const video = localVideo();
      if (video) video.currentTime = position;
    },
    setSpeed: (speed) => {
      setState((current) => ({ ...current, speed }));
      if (!local) return send({ action: 'video-rate', rate: speed });
      const video = localVideo();
      if (video) video.playbackRate = speed;
    },
  };
}
