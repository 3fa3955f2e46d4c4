// The cameras of this window: the local list and the selection, the phone cameras the
// phone-camera provider keeps, and the per-camera settings that every window shares through
// local storage (a write here dispatches an in-page event; other windows hear the storage
// change and reload the map).
import {
  BASE_DEFAULTS,
  isOrientation,
  isPhoneCamera,
  NEUTRAL_LOOK,
  profileConstraints,
  unnamedCameraLabel,
  type CameraDefaults,
  type CameraLook,
  type CameraOrientation,
  type CaptureProfile,
} from '../lib/cameraModel';
import type { Slice } from './sliceTypes';
import { isRecord } from '../lib/records';

export const CAPTURE_UNAVAILABLE = 'Camera capture is not available in this window.';

export interface LocalCamera {
  deviceId: string;
  label: string;
}

export interface PhoneCamera {
  deviceId: string;
  label: string;
  orientation?: CameraOrientation;
  stream?: MediaStream;
}

/** A phone's peer connection, as the provider reports it. */
export type PhoneConnectionState = 'new' | 'connecting' | 'connected' | 'disconnected' | 'failed';

/** A phone's once-a-second figures; null where the connection does not report one. */
export interface PhoneCameraStats {
  rttMs: number | null;
  jitterMs: number | null;
  fps: number | null;
  width: number | null;
  height: number | null;
  bitrateKbps: number | null;
  packetsLost: number | null;
}

export const CAMERA_KEYS = {
  orientations: 'cameraOrientations',
  reportedOrientations: 'reportedCameraOrientations',
  names: 'cameraNames',
  defaults: 'cameraDefaults',
  look: 'cameraLook',
  quality: 'cameraQuality',
  guides: 'cameraGuides',
  testPattern: 'cameraTestPattern',
  torch: 'cameraTorch',
  presets: 'cameraPresets',
  transition: 'cameraTransition',
} as const;

export const CAMERA_EVENTS = {
  orientation: 'camera-orientation-changed',
  look: 'camera-look-changed',
  quality: 'camera-quality-changed',
} as const;

export interface CameraSlice {
  availableCameras: LocalCamera[];
  selectedCameraId: string | null;
  phoneCameras: PhoneCamera[];
  phoneCameraStates: Record<string, PhoneConnectionState>;
  phoneCameraStats: Record<string, PhoneCameraStats>;
  cameraOrientations: Record<string, CameraOrientation>;
  cameraNames: Record<string, string>;
  cameraDefaults: Record<string, CameraDefaults>;
  cameraLook: Record<string, CameraLook>;
  cameraQuality: Record<string, CaptureProfile>;
  cameraGuides: boolean;
  cameraTestPattern: boolean;
  cameraTorch: Record<string, boolean>;
  setAvailableCameras(cameras: LocalCamera[]): void;
  setSelectedCameraId(id: string | null): void;
  addPhoneCamera(camera: PhoneCamera): void;
  removePhoneCamera(id: string): void;
  updatePhoneCameraStream(id: string, stream: MediaStream | null): void;
  updatePhoneCameraOrientation(id: string, orientation: CameraOrientation | undefined): void;
  setPhoneCameras(cameras: PhoneCamera[]): void;
  /** A phone's connection state, or (null) none any more. */
  setPhoneCameraState(id: string, connection: PhoneConnectionState | null): void;
  setPhoneCameraStats(id: string, stats: PhoneCameraStats): void;
  refreshCameras(): Promise<void>;
  setCameraOrientation(id: string, orientation: CameraOrientation): void;
  setCameraName(id: string, name: string): void;
  setCameraDefaults(id: string, patch: Partial<CameraDefaults>): void;
  setCameraLook(id: string, patch: Partial<CameraLook>): void;
  setCameraQuality(id: string, profile: CaptureProfile): void;
  setCameraGuides(on: boolean): void;
  setCameraTestPattern(on: boolean): void;
  setCameraTorch(id: string, on: boolean): void;
}

// ---- Local storage ----

/** A stored JSON map; anything unreadable is an empty map. */
export function readStoredMap(key: string): Record<string, unknown> {
  try {
    const text = window.localStorage.getItem(key);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

export function writeStored(key: string, value: unknown): void {
  try {
    window.localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  } catch {
    // A full or locked storage loses the setting, nothing else.
  }
}

function readFlag(key: string): boolean {
  try {
    return window.localStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

function pick<T>(map: Record<string, unknown>, keep: (value: unknown) => T | undefined): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [id, value] of Object.entries(map)) {
    const kept = keep(value);
    if (kept !== undefined) out[id] = kept;
  }
  return out;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function readLook(value: unknown): CameraLook | undefined {
  if (!isRecord(value)) return undefined;
  const look = { ...NEUTRAL_LOOK };
  for (const key of Object.keys(NEUTRAL_LOOK) as Array<keyof CameraLook>) {
    if (finite(value[key])) look[key] = value[key];
  }
  return look;
}

function readDefaults(value: unknown): CameraDefaults | undefined {
  if (!isRecord(value)) return undefined;
  const fit = value.objectFit;
  const defaults: CameraDefaults = {
    mirrored: value.mirrored === true,
    objectFit: fit === 'contain' || fit === 'fill' || fit === 'blur' ? fit : 'cover',
    opacity: finite(value.opacity) ? Math.min(1, Math.max(0, value.opacity)) : 1,
  };
  if (typeof value.backdropColor === 'string' && value.backdropColor) defaults.backdropColor = value.backdropColor;
  return defaults;
}

const readProfile = (value: unknown): CaptureProfile | undefined =>
  value === 'low' || value === 'balanced' || value === 'quality' ? value : undefined;

/** Every stored camera field, read afresh (at creation, and when another window wrote). */
export function readCameraSettings(): Pick<
  CameraSlice,
  | 'cameraOrientations'
  | 'cameraNames'
  | 'cameraDefaults'
  | 'cameraLook'
  | 'cameraQuality'
  | 'cameraGuides'
  | 'cameraTestPattern'
  | 'cameraTorch'
> {
  return {
    cameraOrientations: pick(readStoredMap(CAMERA_KEYS.orientations), (v) => (isOrientation(v) ? v : undefined)),
    cameraNames: pick(readStoredMap(CAMERA_KEYS.names), (v) => (typeof v === 'string' ? v : undefined)),
    cameraDefaults: pick(readStoredMap(CAMERA_KEYS.defaults), readDefaults),
    cameraLook: pick(readStoredMap(CAMERA_KEYS.look), readLook),
    cameraQuality: pick(readStoredMap(CAMERA_KEYS.quality), readProfile),
    cameraGuides: readFlag(CAMERA_KEYS.guides),
    cameraTestPattern: readFlag(CAMERA_KEYS.testPattern),
    cameraTorch: pick(readStoredMap(CAMERA_KEYS.torch), (v) => (typeof v === 'boolean' ? v : undefined)),
  };
}

/** Which store field a storage key feeds. */
const FIELD_OF_KEY: Record<string, keyof ReturnType<typeof readCameraSettings>> = {
  [CAMERA_KEYS.orientations]: 'cameraOrientations',
  [CAMERA_KEYS.names]: 'cameraNames',
  [CAMERA_KEYS.defaults]: 'cameraDefaults',
  [CAMERA_KEYS.look]: 'cameraLook',
  [CAMERA_KEYS.quality]: 'cameraQuality',
  [CAMERA_KEYS.guides]: 'cameraGuides',
  [CAMERA_KEYS.testPattern]: 'cameraTestPattern',
  [CAMERA_KEYS.torch]: 'cameraTorch',
};

function dispatchCameraEvent(name: string, detail: Record<string, unknown>): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// ---- Refreshing the local list ----

/** Orders overlapping refreshes: only the newest one writes the list. */
let refreshCounter = 0;

async function enumerateLocal(): Promise<LocalCamera[]> {
  const devices = navigator.mediaDevices;
  if (!devices?.enumerateDevices) throw new Error(CAPTURE_UNAVAILABLE);
  const inputs = (await devices.enumerateDevices()).filter((device) => device.kind === 'videoinput');
  return inputs.map((device) => ({ deviceId: device.deviceId, label: device.label }));
}

// ---- The slice ----

export const createCameraSlice: Slice<CameraSlice> = (set, get) => {
  if (typeof window !== 'undefined') {
    // Another window changed a camera setting: this window's copy follows. (The writing
    // window itself gets no storage event; its setter already updated its store.)
    window.addEventListener('storage', (event) => {
      if (event.storageArea && event.storageArea !== window.localStorage) return;
      const fresh = readCameraSettings();
      if (event.key === null) {
        set(fresh);
        return;
      }
      const field = FIELD_OF_KEY[event.key];
      if (field) set({ [field]: fresh[field] });
    });
  }
  return {
    availableCameras: [],
    selectedCameraId: null,
    phoneCameras: [],
    phoneCameraStates: {},
    phoneCameraStats: {},
    ...(typeof window !== 'undefined'
      ? readCameraSettings()
      : {
          cameraOrientations: {},
          cameraNames: {},
          cameraDefaults: {},
          cameraLook: {},
          cameraQuality: {},
          cameraGuides: false,
          cameraTestPattern: false,
          cameraTorch: {},
        }),
    setAvailableCameras: (cameras) => set({ availableCameras: cameras }),
    setSelectedCameraId: (id) => set({ selectedCameraId: id }),
    addPhoneCamera: (camera) =>
      set((state) => ({
        phoneCameras: [...state.phoneCameras.filter((known) => known.deviceId !== camera.deviceId), camera],
      })),
    removePhoneCamera: (id) => set((state) => ({ phoneCameras: state.phoneCameras.filter((c) => c.deviceId !== id) })),
    updatePhoneCameraStream: (id, stream) =>
      set((state) => ({
        phoneCameras: state.phoneCameras.map((camera) => {
          if (camera.deviceId !== id) return camera;
          const { stream: _old, ...rest } = camera;
          void _old;
          return stream ? { ...rest, stream } : rest;
        }),
      })),
    updatePhoneCameraOrientation: (id, orientation) =>
      set((state) => ({
        phoneCameras: state.phoneCameras.map((camera) => {
          if (camera.deviceId !== id) return camera;
          const { orientation: _old, ...rest } = camera;
          void _old;
          return orientation ? { ...rest, orientation } : rest;
        }),
      })),
    setPhoneCameras: (cameras) => set({ phoneCameras: cameras }),
    setPhoneCameraState: (id, connection) =>
      set((state) => {
        const states = { ...state.phoneCameraStates };
        if (connection) states[id] = connection;
        else delete states[id];
        return { phoneCameraStates: states };
      }),
    setPhoneCameraStats: (id, stats) =>
      set((state) => ({ phoneCameraStats: { ...state.phoneCameraStats, [id]: stats } })),
    refreshCameras: async () => {
      const mine = ++refreshCounter;
      try {
        let list = await enumerateLocal();
        if (mine !== refreshCounter) return;
        if (list.some((camera) => !camera.label)) {
          // No camera permission yet: labels come once a camera was opened.
          try {
            const stream = await navigator.mediaDevices.getUserMedia({
              video: profileConstraints('balanced'),
            });
            stream.getTracks().forEach((track) => track.stop());
          } catch {
            // The list still names the cameras by their ids.
          }
          if (mine !== refreshCounter) return;
          list = await enumerateLocal();
          if (mine !== refreshCounter) return;
        }
        const cameras = list.map((camera) => ({
          deviceId: camera.deviceId,
          label: camera.label.trim() ? camera.label : unnamedCameraLabel(camera.deviceId),
        }));
        const selected = get().selectedCameraId;
        let nextSelected = selected;
        if (selected && !isPhoneCamera(selected) && !cameras.some((camera) => camera.deviceId === selected)) {
          nextSelected = null;
        }
        if (!nextSelected && cameras.length > 0) nextSelected = cameras[0].deviceId;
        set({ availableCameras: cameras, selectedCameraId: nextSelected });
      } catch (error) {
        console.error('Failed to refresh cameras:', error);
      }
    },
    setCameraOrientation: (id, orientation) => {
      const map = { ...get().cameraOrientations, [id]: orientation };
      set({ cameraOrientations: map });
      writeStored(CAMERA_KEYS.orientations, map);
      dispatchCameraEvent(CAMERA_EVENTS.orientation, { deviceId: id, orientation });
    },
    setCameraName: (id, name) => {
      const map = { ...get().cameraNames, [id]: name };
      set({ cameraNames: map });
      writeStored(CAMERA_KEYS.names, map);
    },
    setCameraDefaults: (id, patch) => {
      const merged = { ...(get().cameraDefaults[id] ?? BASE_DEFAULTS), ...patch };
      if (patch.backdropColor === undefined && 'backdropColor' in patch) delete merged.backdropColor;
      const map = { ...get().cameraDefaults, [id]: merged };
      set({ cameraDefaults: map });
      writeStored(CAMERA_KEYS.defaults, map);
    },
    setCameraLook: (id, patch) => {
      const look = { ...(get().cameraLook[id] ?? NEUTRAL_LOOK), ...patch };
      const map = { ...get().cameraLook, [id]: look };
      set({ cameraLook: map });
      writeStored(CAMERA_KEYS.look, map);
      dispatchCameraEvent(CAMERA_EVENTS.look, { deviceId: id, look });
    },
    setCameraQuality: (id, profile) => {
      const map = { ...get().cameraQuality, [id]: profile };
      set({ cameraQuality: map });
      writeStored(CAMERA_KEYS.quality, map);
      dispatchCameraEvent(CAMERA_EVENTS.quality, { deviceId: id, quality: profile });
    },
    setCameraGuides: (on) => {
      set({ cameraGuides: on });
      writeStored(CAMERA_KEYS.guides, on ? '1' : '0');
    },
    setCameraTestPattern: (on) => {
      set({ cameraTestPattern: on });
      writeStored(CAMERA_KEYS.testPattern, on ? '1' : '0');
    },
    setCameraTorch: (id, on) => {
      const map = { ...get().cameraTorch, [id]: on };
      set({ cameraTorch: map });
      writeStored(CAMERA_KEYS.torch, map);
    },
  };
};
