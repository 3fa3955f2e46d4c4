// An audience window (output, overflow, capture): its own state from its bus,
// the output frame composed from it, drawn by OutputFrameView. Until the
// snapshot answers the window draws nothing but black, so a window that is
// shown never flashes the waiting text before its picture.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { emitWindowEvent, invoke, listenTo, messageOf } from '../store/backend';
import { composeOutputFrame, resolveOutputSource } from './audience/frame';
import { OutputFrameView, type FrameRuntime } from './audience/OutputFrameView';
import { useAudienceState } from './audience/useAudienceState';
import { useCaptured } from './audience/useCaptured';
import { phoneCameraStreams, useAudiencePhoneCameras } from './audience/useAudiencePhoneCameras';
import { useLowerThirdCycles } from '../live/lowerThird/useLowerThirdCycles';
import { frameCameraIds, useOutputCameraStreams } from '../live/camera/outputCameras';
import { isRecord } from '../lib/records';

type Data = Record<string, unknown>;

declare global {
  interface Window {
    /** Paint times of items (epoch ms by item key), read by the take benchmark. */
    __qvPaints?: Array<{ key: string; at: number }>;
    /** Live-item updates as they arrived: the core's stamp and this window's clock (epoch ms). */
    __qvTakes?: Array<{ sentAt: number; receivedAt: number }>;
  }
}

function useWindowScale(referenceHeight: number): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const resize = () => setHeight(window.innerHeight);
    window.addEventListener('resize', resize);
    return () => window.removeEventListener('resize', resize);
  }, []);
  return height > 0 ? height / referenceHeight : 1;
}

const MEDIA_ACTIONS: Record<string, (element: HTMLMediaElement, payload: Data) => void> = {
  'video-play-pause': (element) => (element.paused ? void element.play().catch(() => {}) : element.pause()),
  'video-restart': (element) => {
    element.currentTime = 0;
    void element.play().catch(() => {});
  },
  'video-seek': (element, payload) => {
    if (typeof payload.currentTime === 'number') element.currentTime = payload.currentTime;
  },
  'video-mute-toggle': (element) => {
    element.muted = !element.muted;
  },
  'video-volume': (element, payload) => {
    if (typeof payload.volume === 'number') element.volume = payload.volume;
  },
  'video-rate': (element, payload) => {
    if (typeof payload.rate === 'number' && element instanceof HTMLVideoElement) element.playbackRate = payload.rate;
  },
};

/** Whether this window is the one that hides a lower third when its time is up: one
 *  window hides it for all, the projector when it is on the primary bus. */
export function hidesLowerThird(label: string, busId: string): boolean {
  return label === 'output' && busId === 'primary';
}

export function AudienceWindow({ label }: { label: string }) {
  const state = useAudienceState(label);
  const frame = useMemo(
    () =>
      composeOutputFrame({
        live: state.live,
        staged: state.staged,
        settings: state.settings,
        lowerThird: state.lowerThird,
        props: state.props,
        config: state.config,
        scenes: state.scenes,
      }),
    [state.live, state.staged, state.settings, state.lowerThird, state.props, state.config, state.scenes],
  );
  const windowScale = useWindowScale(frame.referenceOutputHeight);

  // Cameras are held only while the window draws for an audience: the projector and the
  // overflow while their configuration says visible (before one arrives, as the window was
  // when it mounted); the capture window while a recording captures it. A blanked window
  // keeps the item's cameras open, so unblanking shows them at once.
  const [visibleAtMount] = useState(() => document.visibilityState === 'visible');
  const captured = useCaptured(label);
  const rendering =
    label === 'capture' ? captured : typeof state.config?.visible === 'boolean' ? state.config.visible : visibleAtMount;
  const cameraIds = useMemo(
    () =>
      frame.source.type === 'blank'
        ? []
        : frameCameraIds(
            resolveOutputSource(frame.source, state.live, state.staged, state.scenes),
            frame.backgrounds.camera,
          ),
    [frame.source, frame.backgrounds.camera, state.live, state.staged, state.scenes],
  );
  const localCameras = useOutputCameraStreams(cameraIds, label, rendering);
  const phoneCameras = useAudiencePhoneCameras(cameraIds, rendering);
  const cameraStreams = useMemo(() => {
    const streams = new Map(localCameras);
    // Phone streams override local cameras of the same id.
    for (const [id, stream] of phoneCameraStreams()) streams.set(id, stream);
    return streams;
    // `phoneCameras` changes whenever the phone streams of the window's map do.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [localCameras, phoneCameras]);
  const media = useRef<HTMLMediaElement | null>(null);

  useEffect(() => {
    if (label === 'capture') return;
    document.documentElement.classList.add('audience-cursor-none');
    return () => document.documentElement.classList.remove('audience-cursor-none');
  }, [label]);

  // Media control from the console, on the primary bus only.
  useEffect(() => {
    if (state.busId !== 'primary') return;
    let remove: (() => void) | null = null;
    let alive = true;
    void listenTo('media-control', (payload) => {
      if (!isRecord(payload) || typeof payload.action !== 'string' || !media.current) return;
      MEDIA_ACTIONS[payload.action]?.(media.current, payload);
    }).then((off) => (alive ? (remove = off) : off()));
    return () => {
      alive = false;
      remove?.();
    };
  }, [state.busId]);

  // Media state every 500 ms while a video or audio item is live on the bus.
  const live = state.live;
  useEffect(() => {
    const timer = setInterval(() => {
      const element = media.current;
      if (!element || live?.type !== 'Media') return;
      if (live.data.media_type !== 'Video' && live.data.media_type !== 'Audio') return;
      void emitWindowEvent('media-state', {
        playing: !element.paused,
        currentTime: element.currentTime,
        duration: Number.isFinite(element.duration) ? element.duration : 0,
        volume: element.volume,
        muted: element.muted,
        rate: element.playbackRate,
      }).catch(() => {});
    }, 500);
    return () => clearInterval(timer);
  }, [live]);

  // The lower third's automatic hide: armed for the lower third on air, cancelled
  // when it changes, so a hide never removes a lower third started later.
  const lowerThird = state.lowerThird;
  useEffect(() => {
    if (!lowerThird || !hidesLowerThird(label, state.busId)) return;
    const template = isRecord(lowerThird.template) ? lowerThird.template : {};
    const seconds = typeof template.autoHideSeconds === 'number' ? template.autoHideSeconds : 0;
    const endless = template.scrollEnabled === true && template.scrollCount === 0;
    if (seconds <= 0 || endless) return;
    const timer = setTimeout(() => {
      invoke('hide_lower_third').catch((error) => console.error(`hide_lower_third failed: ${messageOf(error)}`));
    }, seconds * 1000);
    return () => clearTimeout(timer);
  }, [lowerThird, label, state.busId]);

  // Ticker passes count down in this window; the one that hides for all sends the hide.
  const onLowerThirdCycleComplete = useLowerThirdCycles(lowerThird, hidesLowerThird(label, state.busId));

  const onItemPainted = useCallback((key: string) => {
    const at = performance.timeOrigin + performance.now();
    performance.mark('qv-item-painted', { detail: key });
    (window.__qvPaints ??= []).push({ key, at });
    if (window.__qvPaints.length > 1000) window.__qvPaints.splice(0, 500);
  }, []);

  // The first frame after the window is shown, for the benchmark: what it draws then is
  // what the audience sees first.
  useEffect(() => {
    const shown = () => {
      if (document.visibilityState !== 'visible') return;
      requestAnimationFrame(() => {
        const drawn = document.querySelector('[data-testid=verse-text], [data-testid=live-video]') ? 'item' : 'other';
        (window.__qvPaints ??= []).push({ key: `shown:${drawn}`, at: performance.timeOrigin + performance.now() });
      });
    };
    document.addEventListener('visibilitychange', shown);
    return () => document.removeEventListener('visibilitychange', shown);
  }, []);

  const runtime: FrameRuntime = useMemo(
    () => ({
      windowScale,
      appDataDir: state.appDataDir,
      monitorTest: state.monitorTest,
      videoRef: (element) => {
        media.current = element;
      },
      cameraStreams,
      onItemPainted,
      onLowerThirdCycleComplete,
    }),
    [windowScale, state.appDataDir, state.monitorTest, cameraStreams, onItemPainted, onLowerThirdCycleComplete],
  );

  if (!state.hydrated) return <div className="frame-root frame-output" style={{ background: '#000000' }} />;
  return (
    <div data-window={label} data-bus={state.busId} className="audience-window">
      <OutputFrameView frame={frame} runtime={runtime} />
    </div>
  );
}
