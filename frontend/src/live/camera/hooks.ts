// The hooks through which views hold cameras and follow their settings.
import { useCallback, useEffect, useId, useRef, useState, useSyncExternalStore } from 'react';
import { CAMERA_EVENTS, CAMERA_KEYS, readStoredMap, writeStored } from '../../store/cameraSlice';
import {
  effectiveOrientation,
  isOpenableLocalCamera,
  isOrientation,
  NEUTRAL_LOOK,
  streamConnected,
  type CameraError,
  type CameraLook,
  type CameraOrientation,
} from '../../lib/cameraModel';
import { onPhoneCamerasChanged } from './phoneCameras';
import {
  cameraEntry,
  holdCamera,
  installProfileListeners,
  registrySnapshot,
  releaseCamera,
  retryCamera,
  subscribeAllCameras,
  subscribeCamera,
} from './registry';

const noSubscribe = () => () => {};

export interface LocalCameraState {
  stream: MediaStream | null;
  error: CameraError | null;
  connected: boolean;
  retry: () => void;
}

/** Holds one local camera while the component lives (a phone id or null holds nothing). */
export function useLocalCamera(deviceId: string | null | undefined, holderPrefix: string): LocalCameraState {
  const holderId = `${holderPrefix}:${useId()}`;
  const local = isOpenableLocalCamera(deviceId) ? deviceId : null;
  useEffect(() => {
    installProfileListeners();
    if (!local) return;
    holdCamera(local, holderId);
    return () => releaseCamera(local, holderId);
  }, [local, holderId]);
  const subscribe = useCallback(
    (listener: () => void) => (local ? subscribeCamera(local, listener) : noSubscribe()),
    [local],
  );
  const entry = useSyncExternalStore(subscribe, () => (local ? cameraEntry(local) : cameraEntry('')));
  const retry = useCallback(() => {
    if (local) retryCamera(local);
  }, [local]);
  return {
    stream: entry.stream,
    error: entry.error,
    connected: entry.error === null && streamConnected(entry.stream),
    retry,
  };
}

/** The local cameras of a list, once each and in a fixed order (phones, native and NDI
 *  sources dropped). */
export function localCameraKey(deviceIds: ReadonlyArray<string | null | undefined>): string {
  return [...new Set(deviceIds.filter(isOpenableLocalCamera))].sort().join('\n');
}

/** Holds every local camera of the list; answers the window's map of device id to stream. */
export function useLocalCameraStreams(
  deviceIds: ReadonlyArray<string | null | undefined>,
  holderPrefix: string,
  onError?: (deviceId: string, error: CameraError) => void,
): Map<string, MediaStream> {
  const holderId = `${holderPrefix}:${useId()}`;
  const key = localCameraKey(deviceIds);
  useEffect(() => {
    installProfileListeners();
    const ids = key ? key.split('\n') : [];
    ids.forEach((id) => holdCamera(id, holderId));
    return () => ids.forEach((id) => releaseCamera(id, holderId));
  }, [key, holderId]);
  const snapshot = useSyncExternalStore(subscribeAllCameras, registrySnapshot);
  const reported = useRef(new Map<string, CameraError>());
  const errorCallback = useRef(onError);
  errorCallback.current = onError;
  useEffect(() => {
    const ids = key ? key.split('\n') : [];
    for (const id of ids) {
      const error = snapshot.entries.get(id)?.error ?? null;
      if (!error) {
        reported.current.delete(id);
        continue;
      }
      if (reported.current.get(id) === error) continue;
      reported.current.set(id, error);
      errorCallback.current?.(id, error);
    }
  }, [snapshot, key]);
  return snapshot.streams;
}

function storedOrientation(key: string, deviceId: string): CameraOrientation | null {
  const value = readStoredMap(key)[deviceId];
  return isOrientation(value) ? value : null;
}

function orientationNow(deviceId: string): CameraOrientation {
  return effectiveOrientation(
    storedOrientation(CAMERA_KEYS.orientations, deviceId),
    storedOrientation(CAMERA_KEYS.reportedOrientations, deviceId),
  );
}

/** The effective orientation of a phone camera (null without an id). */
export function useCameraOrientation(deviceId: string | null | undefined): CameraOrientation | null {
  const [orientation, setOrientation] = useState<CameraOrientation | null>(() =>
    deviceId ? orientationNow(deviceId) : null,
  );
  useEffect(() => {
    if (!deviceId) {
      setOrientation(null);
      return;
    }
    const recompute = () => setOrientation(orientationNow(deviceId));
    recompute();
    const onStorage = (event: StorageEvent) => {
      if (
        event.key === null ||
        event.key === CAMERA_KEYS.orientations ||
        event.key === CAMERA_KEYS.reportedOrientations
      )
        recompute();
    };
    const onChanged = (event: Event) => {
      const id = (event as CustomEvent<{ deviceId?: unknown }>).detail?.deviceId;
      if (id === undefined || id === deviceId) recompute();
    };
    const stopList = onPhoneCamerasChanged((cameras) => {
      const reported = cameras.find((camera) => camera.device_id === deviceId)?.orientation;
      if (!reported) return;
      const map = readStoredMap(CAMERA_KEYS.reportedOrientations);
      if (map[deviceId] !== reported) writeStored(CAMERA_KEYS.reportedOrientations, { ...map, [deviceId]: reported });
      recompute();
    });
    window.addEventListener('storage', onStorage);
    window.addEventListener(CAMERA_EVENTS.orientation, onChanged);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(CAMERA_EVENTS.orientation, onChanged);
      stopList();
    };
  }, [deviceId]);
  return orientation;
}

function storedLook(deviceId: string): CameraLook | null {
  const value = readStoredMap(CAMERA_KEYS.look)[deviceId];
  if (!value || typeof value !== 'object') return null;
  const look = { ...NEUTRAL_LOOK };
  for (const key of Object.keys(NEUTRAL_LOOK) as Array<keyof CameraLook>) {
    const field = (value as Record<string, unknown>)[key];
    if (typeof field === 'number' && Number.isFinite(field)) look[key] = field;
  }
  return look;
}

/** The stored look of a camera, or null. */
export function useCameraLook(deviceId: string | null | undefined): CameraLook | null {
  const [look, setLook] = useState<CameraLook | null>(() => (deviceId ? storedLook(deviceId) : null));
  useEffect(() => {
    if (!deviceId) {
      setLook(null);
      return;
    }
    const recompute = () => setLook(storedLook(deviceId));
    recompute();
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === CAMERA_KEYS.look) recompute();
    };
    const onChanged = (event: Event) => {
      const id = (event as CustomEvent<{ deviceId?: unknown }>).detail?.deviceId;
      if (id === undefined || id === deviceId) recompute();
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(CAMERA_EVENTS.look, onChanged);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(CAMERA_EVENTS.look, onChanged);
    };
  }, [deviceId]);
  return look;
}
