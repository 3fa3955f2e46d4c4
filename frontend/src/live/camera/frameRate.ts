// The frame-rate meter of the camera panel's preview: decoded frames counted every 500 ms
// where the video reports them, else presented frames counted per second.
import { useEffect, useState } from 'react';

export interface FrameFigures {
  fps: number | null;
  width: number | null;
  height: number | null;
}

const EMPTY: FrameFigures = { fps: null, width: null, height: null };

type CountingVideo = HTMLVideoElement & {
  getVideoPlaybackQuality?: () => { totalVideoFrames: number };
  webkitDecodedFrameCount?: number;
  requestVideoFrameCallback?: (callback: () => void) => number;
  cancelVideoFrameCallback?: (handle: number) => void;
};

function decodedFrames(video: CountingVideo): number | null {
  if (typeof video.getVideoPlaybackQuality === 'function') return video.getVideoPlaybackQuality().totalVideoFrames;
  if (typeof video.webkitDecodedFrameCount === 'number') return video.webkitDecodedFrameCount;
  return null;
}

/** One rate from two counts: whole frames per second, never below 0. */
export function rateBetween(fromCount: number, toCount: number, seconds: number): number {
  return Math.max(0, Math.round((toCount - fromCount) / seconds));
}

export function useVideoFrameRate(video: HTMLVideoElement | null, cameraId: string | null): FrameFigures {
  const [figures, setFigures] = useState<FrameFigures>(EMPTY);
  useEffect(() => {
    setFigures(EMPTY);
    if (!video) return;
    const element = video as CountingVideo;
    const size = () => ({
      width: element.videoWidth > 0 ? element.videoWidth : null,
      height: element.videoHeight > 0 ? element.videoHeight : null,
    });
    if (decodedFrames(element) !== null) {
      let baseCount: number | null = null;
      let baseTime = 0;
      const timer = window.setInterval(() => {
        const count = decodedFrames(element) ?? 0;
        const now = performance.now();
        if (baseCount === null || count < baseCount) {
          baseCount = count;
          baseTime = now;
          return;
        }
        const elapsed = (now - baseTime) / 1000;
        if (elapsed < 0.8) return;
        setFigures({ fps: rateBetween(baseCount, count, elapsed), ...size() });
        baseCount = count;
        baseTime = now;
      }, 500);
      return () => window.clearInterval(timer);
    }
    let frames = 0;
    let start = performance.now();
    let handle = 0;
    let stopped = false;
    const useVideoCallback = typeof element.requestVideoFrameCallback === 'function';
    const arm = () => {
      if (stopped || !element.isConnected) return;
      handle = useVideoCallback ? element.requestVideoFrameCallback!(tick) : requestAnimationFrame(tick);
    };
    const tick = () => {
      frames += 1;
      const now = performance.now();
      if (now - start >= 1000) {
        setFigures({ fps: Math.round((frames * 1000) / (now - start)), ...size() });
        frames = 0;
        start = now;
      }
      arm();
    };
    arm();
    return () => {
      stopped = true;
      if (useVideoCallback) element.cancelVideoFrameCallback?.(handle);
      else cancelAnimationFrame(handle);
    };
  }, [video, cameraId]);
  return figures;
}
