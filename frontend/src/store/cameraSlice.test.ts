import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeMedia, removeFakeMedia, settle } from '../test/camera/fakeMedia';
import { useCameraLook, useCameraOrientation } from '../live/camera/hooks';
import { announcePhoneCameras } from '../live/camera/phoneCameras';
import { CAMERA_EVENTS, CAMERA_KEYS, readCameraSettings } from './cameraSlice';
import { consoleStore } from './consoleStore';

const state = () => consoleStore.getState();
const stored = (key: string) => JSON.parse(window.localStorage.getItem(key) ?? 'null');

function captureEvents(name: string) {
  const seen: unknown[] = [];
  const listener = (event: Event) => seen.push((event as CustomEvent).detail);
  window.addEventListener(name, listener);
  return { seen, stop: () => window.removeEventListener(name, listener) };
}

describe('camera settings in local storage', () => {
  it('reads each map, dropping what is unreadable', () => {
    window.localStorage.setItem(CAMERA_KEYS.orientations, JSON.stringify({ a: 'portrait', b: 'sideways' }));
    window.localStorage.setItem(CAMERA_KEYS.look, '{not json');
    window.localStorage.setItem(
      CAMERA_KEYS.defaults,
      JSON.stringify({ a: { mirrored: true, objectFit: 'odd', opacity: 7 } }),
    );
    window.localStorage.setItem(CAMERA_KEYS.quality, JSON.stringify(['low']));
    window.localStorage.setItem(CAMERA_KEYS.guides, '1');
    expect(readCameraSettings()).toMatchObject({
      cameraOrientations: { a: 'portrait' },
      cameraLook: {},
      cameraDefaults: { a: { mirrored: true, objectFit: 'cover', opacity: 1 } },
      cameraQuality: {},
      cameraGuides: true,
      cameraTestPattern: false,
    });
  });

  it('merges a look over the neutral look, stores it and tells this window', () => {
    const events = captureEvents(CAMERA_EVENTS.look);
    state().setCameraLook('cam', { zoom: 2 });
    state().setCameraLook('cam', { panX: 10 });
    const look = { brightness: 1, contrast: 1, saturation: 1, zoom: 2, panX: 10, panY: 0, rotation: 0 };
    expect(state().cameraLook.cam).toEqual(look);
    expect(stored(CAMERA_KEYS.look)).toEqual({ cam: look });
    expect(events.seen.at(-1)).toEqual({ deviceId: 'cam', look });
    events.stop();
  });

  it('merges defaults over the base and removes a backdrop set to nothing', () => {
    state().setCameraDefaults('cam', { backdropColor: '#000000' });
    expect(state().cameraDefaults.cam).toEqual({
      mirrored: false,
      objectFit: 'cover',
      opacity: 1,
      backdropColor: '#000000',
    });
    state().setCameraDefaults('cam', { mirrored: true, backdropColor: undefined });
    expect(stored(CAMERA_KEYS.defaults)).toEqual({ cam: { mirrored: true, objectFit: 'cover', opacity: 1 } });
  });

  it.each([
    [
      'setCameraOrientation',
      () => state().setCameraOrientation('cam', 'landscape'),
      CAMERA_EVENTS.orientation,
      { deviceId: 'cam', orientation: 'landscape' },
    ],
    [
      'setCameraQuality',
      () => state().setCameraQuality('cam', 'low'),
      CAMERA_EVENTS.quality,
      { deviceId: 'cam', quality: 'low' },
    ],
  ])('%s dispatches its in-page event', (_name, change, event, detail) => {
    const events = captureEvents(event);
    change();
    expect(events.seen).toEqual([detail]);
    events.stop();
  });

  it('follows a change another window stored', () => {
    window.localStorage.setItem(
      CAMERA_KEYS.defaults,
      JSON.stringify({ cam: { mirrored: true, objectFit: 'blur', opacity: 0.5 } }),
    );
    window.localStorage.setItem(CAMERA_KEYS.testPattern, '1');
    window.dispatchEvent(new StorageEvent('storage', { key: CAMERA_KEYS.defaults }));
    expect(state().cameraDefaults.cam).toEqual({ mirrored: true, objectFit: 'blur', opacity: 0.5 });
    // Only the key that changed is read again.
    expect(state().cameraTestPattern).toBe(false);
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(state().cameraTestPattern).toBe(true);
  });
});

describe('refreshCameras', () => {
  afterEach(removeFakeMedia);

  it('asks for access once when labels are hidden, then lists the labels', async () => {
    const media = installFakeMedia([{ deviceId: 'abcdef123', label: '' }]);
    const refresh = state().refreshCameras();
    await settle();
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    media.setDevices([{ deviceId: 'abcdef123', label: 'Desk cam' }]);
    const probe = media.answer();
    await refresh;
    expect(probe.track.stopped).toBe(true);
    expect(state().availableCameras).toEqual([{ deviceId: 'abcdef123', label: 'Desk cam' }]);
    expect(state().selectedCameraId).toBe('abcdef123');
  });

  it('names a camera that stays unlabelled by its id', async () => {
    const media = installFakeMedia([{ deviceId: 'abcdef123', label: '' }]);
    const refresh = state().refreshCameras();
    await settle();
    media.refuse('NotAllowedError');
    await refresh;
    expect(state().availableCameras).toEqual([{ deviceId: 'abcdef123', label: 'Camera abcde...' }]);
  });

  it.each([
    { name: 'a phone stays selected', selected: 'phone-camera-1', expected: 'phone-camera-1' },
    { name: 'a vanished webcam gives way to the first camera', selected: 'gone', expected: 'cam-a' },
    { name: 'a listed webcam stays', selected: 'cam-b', expected: 'cam-b' },
    { name: 'nothing selected takes the first', selected: null, expected: 'cam-a' },
  ])('$name', async ({ selected, expected }) => {
    installFakeMedia([
      { deviceId: 'cam-a', label: 'A' },
      { deviceId: 'cam-b', label: 'B' },
    ]);
    consoleStore.setState({ selectedCameraId: selected });
    await state().refreshCameras();
    expect(state().selectedCameraId).toBe(expected);
  });

  it('lets a newer refresh win over an older one still running', async () => {
    const media = installFakeMedia([{ deviceId: 'old', label: '' }]);
    const older = state().refreshCameras();
    await settle();
    media.setDevices([{ deviceId: 'new', label: 'New' }]);
    await state().refreshCameras();
    media.setDevices([{ deviceId: 'old', label: 'Old' }]);
    media.answer();
    await older;
    expect(state().availableCameras).toEqual([{ deviceId: 'new', label: 'New' }]);
  });

  it('logs a failure and keeps the list', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    consoleStore.setState({ availableCameras: [{ deviceId: 'kept', label: 'Kept' }] });
    removeFakeMedia();
    await state().refreshCameras();
    expect(error).toHaveBeenCalledWith(
      'Failed to refresh cameras:',
      expect.objectContaining({ message: 'Camera capture is not available in this window.' }),
    );
    expect(state().availableCameras).toEqual([{ deviceId: 'kept', label: 'Kept' }]);
  });
});

describe('orientation and look hooks', () => {
  beforeEach(() => window.localStorage.clear());

  it('follows the override, the phone list and other windows', () => {
    const view = renderHook(() => useCameraOrientation('phone-camera-1'));
    expect(view.result.current).toBe('portrait');
    act(() => state().setCameraOrientation('phone-camera-1', 'landscape'));
    expect(view.result.current).toBe('landscape');
    act(() =>
      announcePhoneCameras([{ device_id: 'phone-camera-1', device_name: 'Pixel', orientation: 'landscape-180' }]),
    );
    expect(view.result.current).toBe('landscape-180');
    expect(stored(CAMERA_KEYS.reportedOrientations)).toEqual({ 'phone-camera-1': 'landscape-180' });
    window.localStorage.setItem(CAMERA_KEYS.orientations, JSON.stringify({ 'phone-camera-1': 'portrait' }));
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: CAMERA_KEYS.orientations }));
    });
    expect(view.result.current).toBe('portrait');
  });

  it('answers null without an id, and the stored look of the camera', () => {
    expect(renderHook(() => useCameraOrientation(null)).result.current).toBeNull();
    const look = renderHook(() => useCameraLook('cam'));
    expect(look.result.current).toBeNull();
    act(() => state().setCameraLook('cam', { brightness: 1.5 }));
    expect(look.result.current).toMatchObject({ brightness: 1.5, zoom: 1 });
    act(() => state().setCameraLook('other', { brightness: 0.5 }));
    expect(look.result.current).toMatchObject({ brightness: 1.5 });
  });
});
