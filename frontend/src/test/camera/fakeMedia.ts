// A stand-in for the web view's media capture in tests: tracks that can end and mute,
// streams, and a device list whose getUserMedia answers when the test says so.
import { vi } from 'vitest';

export class FakeTrack extends EventTarget {
  readyState: 'live' | 'ended' = 'live';
  muted = false;
  stopped = false;
  applied: MediaTrackConstraints[] = [];
  kind = 'video';
  stop(): void {
    this.stopped = true;
    this.readyState = 'ended';
  }
  applyConstraints(constraints: MediaTrackConstraints): Promise<void> {
    this.applied.push(constraints);
    return Promise.resolve();
  }
  end(): void {
    this.readyState = 'ended';
    this.dispatchEvent(new Event('ended'));
  }
  setMuted(muted: boolean): void {
    this.muted = muted;
    this.dispatchEvent(new Event(muted ? 'mute' : 'unmute'));
  }
}

export class FakeStream {
  constructor(public readonly track = new FakeTrack()) {}
  getTracks(): FakeTrack[] {
    return [this.track];
  }
  getVideoTracks(): FakeTrack[] {
    return [this.track];
  }
}

export const asStream = (stream: FakeStream) => stream as unknown as MediaStream;

interface PendingOpen {
  constraints: MediaStreamConstraints;
  resolve: (stream: FakeStream) => void;
  reject: (error: unknown) => void;
}

/** Installs navigator.mediaDevices; getUserMedia waits until the test answers it. */
export function installFakeMedia(devices: Array<{ deviceId: string; label: string }> = []) {
  const opens: PendingOpen[] = [];
  let list = devices;
  const getUserMedia = vi.fn(
    (constraints: MediaStreamConstraints) =>
      new Promise<MediaStream>((resolve, reject) => {
        opens.push({ constraints, resolve: (stream) => resolve(asStream(stream)), reject });
      }),
  );
  const enumerateDevices = vi.fn(async () =>
    list.map((device) => ({ ...device, kind: 'videoinput', groupId: '', toJSON: () => ({}) })),
  );
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia, enumerateDevices, addEventListener: vi.fn(), removeEventListener: vi.fn() },
  });
  return {
    getUserMedia,
    enumerateDevices,
    opens,
    setDevices(next: Array<{ deviceId: string; label: string }>) {
      list = next;
    },
    /** Answers the oldest open with a new stream. */
    answer(): FakeStream {
      const open = opens.shift();
      if (!open) throw new Error('no camera open is waiting');
      const stream = new FakeStream();
      open.resolve(stream);
      return stream;
    },
    refuse(name: string) {
      const open = opens.shift();
      if (!open) throw new Error('no camera open is waiting');
      open.reject(Object.assign(new Error(name), { name }));
    },
  };
}

export function removeFakeMedia(): void {
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
}

/** Lets queued microtasks and promise callbacks run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
