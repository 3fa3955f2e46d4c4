// The camera stream registry of this window: each local camera is captured once, however
// many views show it, and let go when the last of them leaves. Views hold a camera by a
// holder id ("<prefix>:<unique>"); opens are ordered by tokens so that only the newest open
// of a device may install its stream.
import { CAMERA_EVENTS, CAMERA_KEYS, CAPTURE_UNAVAILABLE, readStoredMap } from '../../store/cameraSlice';
import { classifyCaptureError, profileConstraints, profileOf, type CameraError } from '../../lib/cameraModel';

export interface CameraEntry {
  stream: MediaStream | null;
  error: CameraError | null;
}

export interface RegistrySnapshot {
  streams: Map<string, MediaStream>;
  entries: Map<string, CameraEntry>;
}

const ABSENT: CameraEntry = Object.freeze({ stream: null, error: null });

const entries = new Map<string, CameraEntry>();
const holders = new Map<string, Set<string>>();
const pending = new Map<string, symbol>();
const unwatchers = new Map<string, () => void>();
const deviceListeners = new Map<string, Set<() => void>>();
const allListeners = new Set<() => void>();
let snapshot: RegistrySnapshot = { streams: new Map(), entries: new Map() };

function notify(deviceId: string): void {
  deviceListeners.get(deviceId)?.forEach((listener) => listener());
  const streams = new Map<string, MediaStream>();
  for (const [id, entry] of entries) if (entry.stream) streams.set(id, entry.stream);
  snapshot = { streams, entries: new Map(entries) };
  allListeners.forEach((listener) => listener());
}

function setEntry(deviceId: string, entry: CameraEntry): void {
  entries.set(deviceId, entry);
  notify(deviceId);
}

function stopStream(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((track) => track.stop());
}

function unwatch(deviceId: string): void {
  unwatchers.get(deviceId)?.();
  unwatchers.delete(deviceId);
}

function watch(deviceId: string, stream: MediaStream): void {
  const current = () => entries.get(deviceId)?.stream === stream;
  const onEnded = () => {
    if (!current()) return;
    stopStream(stream);
    unwatch(deviceId);
    setEntry(deviceId, { stream: null, error: 'device' });
  };
  const onMute = () => {
    if (!current()) return;
    const muted = stream.getVideoTracks().some((track) => track.muted);
    setEntry(deviceId, { stream, error: muted ? 'device' : null });
  };
  const tracks = stream.getTracks();
  for (const track of tracks) {
    track.addEventListener('ended', onEnded);
    track.addEventListener('mute', onMute);
    track.addEventListener('unmute', onMute);
  }
  unwatchers.set(deviceId, () => {
    for (const track of tracks) {
      track.removeEventListener('ended', onEnded);
      track.removeEventListener('mute', onMute);
      track.removeEventListener('unmute', onMute);
    }
  });
}

function profileConstraintsOf(deviceId: string): MediaTrackConstraints {
  return profileConstraints(profileOf(readStoredMap(CAMERA_KEYS.quality)[deviceId]));
}

function open(deviceId: string): void {
  const token = Symbol(deviceId);
  pending.set(deviceId, token);
  setEntry(deviceId, { stream: null, error: null });
  const fail = (error: unknown) => {
    if (pending.get(deviceId) !== token) return;
    pending.delete(deviceId);
    if (holders.get(deviceId)?.size) setEntry(deviceId, { stream: null, error: classifyCaptureError(error) });
  };
  queueMicrotask(() => {
    if (pending.get(deviceId) !== token) return;
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!media?.getUserMedia) {
      fail(new Error(CAPTURE_UNAVAILABLE));
      return;
    }
    media
      .getUserMedia({ video: { deviceId: { exact: deviceId }, ...profileConstraintsOf(deviceId) } })
      .then((stream) => {
        if (pending.get(deviceId) !== token || !holders.get(deviceId)?.size) {
          stopStream(stream);
          return;
        }
        pending.delete(deviceId);
        setEntry(deviceId, { stream, error: null });
        watch(deviceId, stream);
      }, fail);
  });
}

/** Adds a holder; the first holder of a device without an entry opens it. */
export function holdCamera(deviceId: string, holderId: string): void {
  let held = holders.get(deviceId);
  if (!held) {
    held = new Set();
    holders.set(deviceId, held);
  }
  held.add(holderId);
  if (!entries.has(deviceId)) open(deviceId);
}

/** Removes a holder; the last one out stops the capture. */
export function releaseCamera(deviceId: string, holderId: string): void {
  const held = holders.get(deviceId);
  if (!held) return;
  held.delete(holderId);
  if (held.size > 0) return;
  holders.delete(deviceId);
  pending.delete(deviceId);
  unwatch(deviceId);
  stopStream(entries.get(deviceId)?.stream);
  entries.delete(deviceId);
  notify(deviceId);
}

/** Opens a held camera again (after an error, or to pick up a re-plugged device). */
export function retryCamera(deviceId: string): void {
  if (!holders.get(deviceId)?.size) return;
  pending.delete(deviceId);
  unwatch(deviceId);
  stopStream(entries.get(deviceId)?.stream);
  entries.delete(deviceId);
  open(deviceId);
}

export function cameraEntry(deviceId: string): CameraEntry {
  return entries.get(deviceId) ?? ABSENT;
}

export function subscribeCamera(deviceId: string, listener: () => void): () => void {
  let listeners = deviceListeners.get(deviceId);
  if (!listeners) {
    listeners = new Set();
    deviceListeners.set(deviceId, listeners);
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && deviceListeners.get(deviceId) === listeners) deviceListeners.delete(deviceId);
  };
}

export function subscribeAllCameras(listener: () => void): () => void {
  allListeners.add(listener);
  return () => allListeners.delete(listener);
}

export function registrySnapshot(): RegistrySnapshot {
  return snapshot;
}

// ---- Capture profiles ----

function applyProfile(deviceId: string): void {
  const track = entries.get(deviceId)?.stream?.getVideoTracks()[0];
  if (!track) return;
  track.applyConstraints(profileConstraintsOf(deviceId)).catch((reason: unknown) => {
    console.warn('Could not apply the selected camera profile:', reason);
  });
}

let profileListenersInstalled = false;

/** Installed once per window, by the first camera hook that mounts. */
export function installProfileListeners(): void {
  if (profileListenersInstalled || typeof window === 'undefined') return;
  profileListenersInstalled = true;
  window.addEventListener(CAMERA_EVENTS.quality, (event) => {
    const deviceId = (event as CustomEvent<{ deviceId?: unknown }>).detail?.deviceId;
    if (typeof deviceId === 'string') applyProfile(deviceId);
  });
  window.addEventListener('storage', (event) => {
    if (event.key !== CAMERA_KEYS.quality) return;
    for (const deviceId of entries.keys()) applyProfile(deviceId);
  });
}

/** Forgets every camera (tests). */
export function resetCameraRegistry(): void {
  for (const deviceId of [...entries.keys()]) {
    unwatch(deviceId);
    stopStream(entries.get(deviceId)?.stream);
  }
  entries.clear();
  holders.clear();
  pending.clear();
  deviceListeners.clear();
  allListeners.clear();
  snapshot = { streams: new Map(), entries: new Map() };
}
