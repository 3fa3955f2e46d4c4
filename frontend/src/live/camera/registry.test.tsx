import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CAMERA_KEYS } from '../../store/cameraSlice';
import { consoleStore } from '../../store/consoleStore';
import type { CameraError } from '../../lib/cameraModel';
import { installFakeMedia, removeFakeMedia, settle } from '../../test/camera/fakeMedia';
import { useLocalCamera, useLocalCameraStreams } from './hooks';
import { holdCamera, releaseCamera, resetCameraRegistry } from './registry';

let media: ReturnType<typeof installFakeMedia>;
beforeEach(() => {
  media = installFakeMedia();
});
afterEach(() => {
  resetCameraRegistry();
  removeFakeMedia();
});

const open = async () => {
  await act(settle);
};

describe('camera stream registry', () => {
  it('captures a camera once for two views, keeps it for the last one and stops it after both', async () => {
    const first = renderHook(() => useLocalCamera('cam-1', 'a'));
    const second = renderHook(() => useLocalCamera('cam-1', 'b'));
    await open();
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    const stream = await act(async () => media.answer());
    expect(first.result.current.stream).toBe(stream);
    expect(second.result.current.stream).toBe(stream);
    expect(first.result.current.connected).toBe(true);

    first.unmount();
    expect(stream.track.stopped).toBe(false);
    expect(second.result.current.stream).toBe(stream);
    second.unmount();
    expect(stream.track.stopped).toBe(true);
  });

  it('stops a capture that arrives after its only view closed', async () => {
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    view.unmount();
    const late = await act(async () => media.answer());
    await open();
    expect(late.track.stopped).toBe(true);
  });

  it('asks with the exact device id and the stored profile of the camera', async () => {
    window.localStorage.setItem(CAMERA_KEYS.quality, JSON.stringify({ 'cam-1': 'quality', 'cam-2': 'bogus' }));
    renderHook(() => useLocalCameraStreams(['cam-1', 'cam-2'], 'p'));
    await open();
    const asked = media.getUserMedia.mock.calls.map(([constraints]) => constraints.video);
    expect(asked).toEqual([
      { deviceId: { exact: 'cam-1' }, width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60 } },
      { deviceId: { exact: 'cam-2' }, width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 30 } },
    ]);
  });

  it('marks an ended track as a device error, and a muted one until it unmutes', async () => {
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    const stream = await act(async () => media.answer());
    act(() => stream.track.setMuted(true));
    expect(view.result.current).toMatchObject({ stream, error: 'device', connected: false });
    act(() => stream.track.setMuted(false));
    expect(view.result.current).toMatchObject({ stream, error: null, connected: true });
    act(() => stream.track.end());
    expect(view.result.current).toMatchObject({ stream: null, error: 'device', connected: false });
  });

  it.each([
    ['NotAllowedError', 'permission'],
    ['NotReadableError', 'device'],
    ['TypeError', 'unknown'],
  ])('a refusal named %s leaves the error %s until a retry opens it again', async (name, error) => {
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    await act(async () => media.refuse(name));
    await open();
    expect(view.result.current).toMatchObject({ stream: null, error });
    // Another view of a failed camera does not reopen it.
    renderHook(() => useLocalCamera('cam-1', 'b'));
    await open();
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    act(() => view.result.current.retry());
    await open();
    const stream = await act(async () => media.answer());
    expect(view.result.current).toMatchObject({ stream, error: null });
  });

  it('lets only the newest open of a device install its stream', async () => {
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    act(() => view.result.current.retry());
    await open();
    const stale = await act(async () => media.answer());
    const fresh = await act(async () => media.answer());
    await open();
    expect(stale.track.stopped).toBe(true);
    expect(view.result.current.stream).toBe(fresh);
  });

  it('classes a window without media capture as unknown', async () => {
    removeFakeMedia();
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    expect(view.result.current.error).toBe('unknown');
  });

  it('never opens phone, native or NDI ids', async () => {
    renderHook(() => useLocalCamera('phone-camera-1', 'a'));
    renderHook(() => useLocalCameraStreams(['phone-camera-2', 'native:x', 'ndi:y', '', null], 'b'));
    await open();
    expect(media.getUserMedia).not.toHaveBeenCalled();
  });
});

describe('useLocalCameraStreams', () => {
  it('ignores a change of order, reopens on a change of list, and reports each new error once', async () => {
    const errors: Array<[string, CameraError]> = [];
    const onError = (id: string, error: CameraError) => errors.push([id, error]);
    const view = renderHook(({ ids }) => useLocalCameraStreams(ids, 'out', onError), {
      initialProps: { ids: ['b', 'a', 'a'] },
    });
    await open();
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
    const a = await act(async () => media.answer());
    await act(async () => media.refuse('NotFoundError'));
    await open();
    expect(view.result.current.get('a')).toBe(a);
    expect(errors).toEqual([['b', 'device']]);

    view.rerender({ ids: ['a', 'b'] });
    await open();
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
    expect(errors).toHaveLength(1);

    view.rerender({ ids: ['a'] });
    await open();
    // 'a' was let go and held again: nobody else held it, so it is captured anew.
    expect(a.track.stopped).toBe(true);
    expect(media.getUserMedia).toHaveBeenCalledTimes(3);
  });

  it('answers every stream of the window, requested or not', async () => {
    holdCamera('other', 'panel:1');
    const view = renderHook(() => useLocalCameraStreams(['mine'], 'out'));
    await open();
    const other = await act(async () => media.answer());
    const mine = await act(async () => media.answer());
    expect([...view.result.current.entries()]).toEqual([
      ['other', other],
      ['mine', mine],
    ]);
    act(() => releaseCamera('other', 'panel:1'));
    expect(view.result.current.has('other')).toBe(false);
  });
});

describe('capture profiles', () => {
  it('re-applies a changed profile to the live track, here and from another window', async () => {
    renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    const stream = await act(async () => media.answer());
    act(() => consoleStore.getState().setCameraQuality('cam-1', 'low'));
    expect(stream.track.applied.at(-1)).toEqual({
      width: { ideal: 1280 },
      height: { ideal: 720 },
      frameRate: { ideal: 30 },
    });
    window.localStorage.setItem(CAMERA_KEYS.quality, JSON.stringify({ 'cam-1': 'quality' }));
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: CAMERA_KEYS.quality }));
    });
    expect(stream.track.applied.at(-1)).toMatchObject({ frameRate: { ideal: 60 } });
  });

  it('logs a refused profile and keeps the stream', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const view = renderHook(() => useLocalCamera('cam-1', 'a'));
    await open();
    const stream = await act(async () => media.answer());
    stream.track.applyConstraints = () => Promise.reject(new Error('no 60 fps'));
    act(() => consoleStore.getState().setCameraQuality('cam-1', 'quality'));
    await open();
    expect(warn).toHaveBeenCalledWith('Could not apply the selected camera profile:', expect.any(Error));
    expect(view.result.current.stream).toBe(stream);
  });
});
