// The phone-camera stream provider: whatever receives a phone's video (the WebRTC answerer)
// hands its MediaStream, connection state and figures in here, and every camera view then
// treats the phone like a local camera. The back end's list of registered phones arrives
// through `announcePhoneCameras`.
import { consoleStore } from '../../store/consoleStore';
import type { PhoneCameraStats, PhoneConnectionState } from '../../store/cameraSlice';
import { isOrientation, type CameraOrientation } from '../../lib/cameraModel';

/** One registered phone, as the back end lists it. */
export interface PhoneCameraListing {
  device_id: string;
  device_name: string;
  orientation?: CameraOrientation;
}

const listListeners = new Set<(cameras: PhoneCameraListing[]) => void>();

/** Reads a phone list from outside (an event payload): bounded, and only well-formed rows. */
export function readPhoneCameraList(value: unknown): PhoneCameraListing[] {
  if (!Array.isArray(value)) return [];
  const out: PhoneCameraListing[] = [];
  for (const row of value.slice(0, 64)) {
    if (!row || typeof row !== 'object') continue;
    const { device_id, device_name, orientation } = row as Record<string, unknown>;
    if (typeof device_id !== 'string' || !device_id.startsWith('phone-camera-') || device_id.length > 200) continue;
    const name = typeof device_name === 'string' ? device_name.slice(0, 200) : device_id;
    out.push(
      isOrientation(orientation) ? { device_id, device_name: name, orientation } : { device_id, device_name: name },
    );
  }
  return out;
}

/** The registered phones changed (or were first listed): the store and every listener follow. */
export function announcePhoneCameras(value: unknown): void {
  const cameras = readPhoneCameraList(value);
  const state = consoleStore.getState();
  const streams = new Map(state.phoneCameras.map((camera) => [camera.deviceId, camera.stream]));
  state.setPhoneCameras(
    cameras.map((camera) => {
      const stream = streams.get(camera.device_id);
      return {
        deviceId: camera.device_id,
        label: camera.device_name,
        ...(camera.orientation ? { orientation: camera.orientation } : {}),
        ...(stream ? { stream } : {}),
      };
    }),
  );
  listListeners.forEach((listener) => listener(cameras));
}

export function onPhoneCamerasChanged(listener: (cameras: PhoneCameraListing[]) => void): () => void {
  listListeners.add(listener);
  return () => listListeners.delete(listener);
}

/** A phone's video arrived (or went: null). A phone not listed yet is added with its id. */
export function providePhoneCameraStream(deviceId: string, stream: MediaStream | null, label?: string): void {
  const state = consoleStore.getState();
  if (stream && !state.phoneCameras.some((camera) => camera.deviceId === deviceId)) {
    state.addPhoneCamera({ deviceId, label: label ?? deviceId, stream });
    return;
  }
  state.updatePhoneCameraStream(deviceId, stream);
}

export function providePhoneCameraState(deviceId: string, connection: PhoneConnectionState | null): void {
  consoleStore.getState().setPhoneCameraState(deviceId, connection);
}

export function providePhoneCameraStats(deviceId: string, stats: PhoneCameraStats): void {
  consoleStore.getState().setPhoneCameraStats(deviceId, stats);
}

/** Where a phone's connection may look for its public address. None unless the operator
 *  configured a STUN server: by default phone video stays on the local network. */
export const PHONE_CAMERA_STUN_KEY = 'pref_phoneCameraStunServer';

export function phoneCameraRtcConfiguration(): RTCConfiguration {
  let server: string | null = null;
  try {
    server = window.localStorage.getItem(PHONE_CAMERA_STUN_KEY);
  } catch {
    server = null;
  }
  const usable = !!server && /^stuns?:[^\s]{1,250}$/.test(server);
  return { iceServers: usable && server ? [{ urls: server }] : [] };
}

// Under the end-to-end driver (which marks the page with its event log) the provider is
// reachable from the test, so a canvas stream can stand in for a phone.
if (typeof window !== 'undefined' && '__qvEventLog' in window) {
  Object.defineProperty(window, '__qvPhoneCameras', {
    value: Object.freeze({
      announce: announcePhoneCameras,
      provide: providePhoneCameraStream,
      state: providePhoneCameraState,
    }),
  });
}
