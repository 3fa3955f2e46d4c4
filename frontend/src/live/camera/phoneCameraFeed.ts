// One phone camera's picture in this window. The program answers the phone and serves its
// still-encoded VP8 frames from the loopback media server as one endless response; here they
// are read (phoneCameraFrames), decoded with WebCodecs and painted on a canvas whose captured
// stream stands for the camera, the same stream for the feed's whole life, so a reconnection
// never hands the views a new one. The canvas itself is there for the views too, for their
// first picture (phoneCameraPicture).
//
// States: 'connecting' from the start until the first frame is painted; 'connected' while
// frames arrive; 'disconnected' when the server ends the response (the camera stopped);
// 'failed' on a missing camera (404), a broken stream or a network error. After an end or a
// failure the feed asks again after a short back-off until stop(): whoever holds the feed
// stops it when the camera is no longer listed or shown.
import { invokeShell, messageOf } from '../../store/backend';
import type { PhoneCameraStats, PhoneConnectionState } from '../../store/cameraSlice';
import { PhoneCameraFrameReader } from './phoneCameraFrames';
import { providePhoneCameraPicture } from './phoneCameraPicture';

export interface PhoneCameraFeedListener {
  state?(state: PhoneConnectionState): void;
  stats?(stats: PhoneCameraStats): void;
}

export interface PhoneCameraFeed {
  readonly deviceId: string;
  /** The painted canvas as a stream: the camera's MediaStream. */
  readonly stream: MediaStream;
  /** Ends the read, closes the decoder and stops the stream's tracks. */
  stop(): void;
}

/** The delays between attempts: short at first, then at most every few seconds. */
export const RETRY_DELAYS_MS = [500, 1000, 2000, 4000];
const STATS_INTERVAL_MS = 1000;
// A decoder this far behind (two seconds of video) will not catch up: drop what it holds and
// start again at a keyframe rather than hold ever more frames and fall ever later.
const MAX_DECODE_QUEUE = 60;
// A phone sends keyframes only when asked. A feed that lost its decoder reads the camera
// again at once, which makes the program ask for one; resyncs closer together than this
// wait for it first, so a picture the decoder keeps refusing never hammers the program.
const RESYNC_SPACING_MS = 1000;

/** The media server's address of a camera's frames. */
export function phoneCameraUrl(mediaBase: string, deviceId: string): string {
  return `${mediaBase}~phone-camera/${encodeURIComponent(deviceId)}`;
}

function mediaBase(): Promise<string | null> {
  return invokeShell('plugin:media|base_url', {});
}

/** Opens the feed of `deviceId` at once; the listener hears 'connecting' before this returns. */
export function openPhoneCameraFeed(deviceId: string, listener: PhoneCameraFeedListener = {}): PhoneCameraFeed {
  const canvas = document.createElement('canvas');
  // Empty until the camera's first frame: the captured stream hands a video element the
  // canvas as it is when the stream starts, and a blank canvas of the default 300 × 150 reads
  // as a picture (videoWidth > 0), a black one, for as long as the first frame takes.
  canvas.width = 0;
  canvas.height = 0;
  const paint = canvas.getContext('2d', { alpha: false });
  // Frames are handed to the stream one by one: WebKitGTK's captureStream() without a rate
  // gives a video element the first frames of an offscreen canvas and then none.
  const stream = canvas.captureStream(0);
  const track = stream.getVideoTracks()[0] as (MediaStreamTrack & { requestFrame?: () => void }) | undefined;
  // The views draw a first picture from the canvas itself (phoneCameraPicture).
  const paintListeners = new Set<() => void>();
  let paintedOnce = false;
  providePhoneCameraPicture(stream, {
    canvas,
    painted: () => paintedOnce,
    onPaint(listener) {
      paintListeners.add(listener);
      return () => paintListeners.delete(listener);
    },
  });
  const abort = new AbortController();
  let state: PhoneConnectionState = 'connecting';
  let stopped = false;
  let decoder: VideoDecoder | null = null;
  let waitingForKeyframe = true;
  // The decoder was lost mid-response: the response is left and the camera read again.
  let resync = false;
  let lastResync = -Infinity;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let wakeRetry: (() => void) | null = null;

  // The second's figures, counted in place so a frame costs no allocation here.
  let paintedFrames = 0;
  let receivedBytes = 0;
  let width: number | null = null;
  let height: number | null = null;
  let windowStart = performance.now();
  let paintedThisResponse = false;

  const setState = (next: PhoneConnectionState) => {
    if (next === state || stopped) return;
    state = next;
    listener.state?.(next);
  };

  const statsTimer = setInterval(() => {
    const now = performance.now();
    const seconds = Math.max((now - windowStart) / 1000, 0.001);
    listener.stats?.({
      rttMs: null,
      jitterMs: null,
      fps: Math.round((paintedFrames / seconds) * 10) / 10,
      width,
      height,
      bitrateKbps: Math.round((receivedBytes * 8) / seconds / 1000),
      packetsLost: null,
    });
    paintedFrames = 0;
    receivedBytes = 0;
    windowStart = now;
  }, STATS_INTERVAL_MS);

  const output = (frame: VideoFrame) => {
    if (stopped) {
      frame.close();
      return;
    }
    const frameWidth = frame.displayWidth;
    const frameHeight = frame.displayHeight;
    if (canvas.width !== frameWidth) canvas.width = frameWidth;
    if (canvas.height !== frameHeight) canvas.height = frameHeight;
    paint?.drawImage(frame, 0, 0);
    frame.close();
    track?.requestFrame?.();
    paintedOnce = true;
    paintListeners.forEach((listener) => listener());
    width = frameWidth;
    height = frameHeight;
    paintedFrames += 1;
    paintedThisResponse = true;
    if (state !== 'connected') setState('connected');
  };

  const dropDecoder = () => {
    const current = decoder;
    decoder = null;
    waitingForKeyframe = true;
    if (current && current.state !== 'closed') current.close();
  };

  const decoderFailed = (error: unknown) => {
    console.error(`Phone camera ${deviceId}: the picture could not be decoded: ${messageOf(error)}`);
    dropDecoder();
    resync = true;
  };

  const openDecoder = (): VideoDecoder => {
    const opened = new VideoDecoder({
      output,
      // A closed decoder (its error) is replaced at the next keyframe; one that was
      // replaced already says nothing more.
      error: (error) => {
        if (decoder === opened) decoderFailed(error);
      },
    });
    opened.configure({ codec: 'vp8', optimizeForLatency: true });
    return opened;
  };

  const decode = (payload: Uint8Array, keyframe: boolean, timestampUs: number) => {
    if (stopped) return;
    if (waitingForKeyframe && !keyframe) return;
    if (decoder && decoder.decodeQueueSize > MAX_DECODE_QUEUE) {
      dropDecoder();
      if (!keyframe) {
        resync = true;
        return;
      }
    }
    try {
      decoder ??= openDecoder();
      // The chunk copies the payload, whose bytes the reader reuses for the next frame.
      decoder.decode(
        new EncodedVideoChunk({ type: keyframe ? 'key' : 'delta', timestamp: timestampUs, data: payload }),
      );
      waitingForKeyframe = false;
    } catch (error) {
      decoderFailed(error);
    }
  };

  // Resolves after `ms`, or at once when the feed stops.
  const pause = (ms: number) =>
    new Promise<void>((done) => {
      wakeRetry = done;
      retryTimer = setTimeout(done, ms);
    });

  // One response: 'ended' when the server ended it, 'resync' when the decoder was lost; it
  // throws when it failed.
  const readOnce = async (): Promise<'ended' | 'resync'> => {
    const base = await mediaBase();
    if (!base) throw new Error('the media server is not running');
    const response = await fetch(phoneCameraUrl(base, deviceId), { signal: abort.signal, cache: 'no-store' });
    if (response.status === 404) throw new Error('no such camera now');
    if (!response.ok || !response.body) throw new Error(`the media server answered ${response.status}`);
    const reader = response.body.getReader();
    const frames = new PhoneCameraFrameReader(decode);
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return 'ended';
      receivedBytes += value.byteLength;
      if (!frames.push(value)) {
        await reader.cancel().catch(() => {});
        throw new Error('the stream is out of step');
      }
      if (resync) {
        await reader.cancel().catch(() => {});
        return 'resync';
      }
    }
  };

  const run = async () => {
    let attempt = 0;
    while (!stopped) {
      dropDecoder();
      resync = false;
      paintedThisResponse = false;
      try {
        const outcome = await readOnce();
        if (outcome === 'resync') {
          const now = performance.now();
          const soon = now - lastResync < RESYNC_SPACING_MS;
          lastResync = now;
          if (soon) await pause(RESYNC_SPACING_MS);
          continue;
        }
        setState('disconnected');
      } catch (error) {
        if (stopped) return;
        console.error(`Phone camera ${deviceId}: its feed failed: ${messageOf(error)}`);
        setState('failed');
      }
      if (stopped) return;
      // A response that painted starts the back-off again; a run of failures lengthens it.
      if (paintedThisResponse) attempt = 0;
      const delay = RETRY_DELAYS_MS[Math.min(attempt, RETRY_DELAYS_MS.length - 1)]!;
      attempt += 1;
      await pause(delay);
    }
  };

  listener.state?.('connecting');
  if (typeof VideoDecoder === 'undefined' || typeof EncodedVideoChunk === 'undefined') {
    console.error(`Phone camera ${deviceId}: this web view cannot decode video (no WebCodecs).`);
    setState('failed');
  } else {
    void run();
  }

  return {
    deviceId,
    stream,
    stop() {
      if (stopped) return;
      stopped = true;
      abort.abort();
      clearInterval(statsTimer);
      if (retryTimer !== null) clearTimeout(retryTimer);
      wakeRetry?.();
      dropDecoder();
      paintListeners.clear();
      stream.getTracks().forEach((track) => track.stop());
    },
  };
}
