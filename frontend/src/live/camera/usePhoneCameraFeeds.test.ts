import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import type { PhoneCameraInfo } from '../../generated/contract';
import { consoleStore } from '../../store/consoleStore';
import { deferred, flush, installFakeBackend } from '../../test/fakeBackend';
import { asStream, FakeStream } from '../../test/camera/fakeMedia';
import { frameBytes, installFakeDecoding, installFakeFeedServer } from '../../test/camera/phoneCameraFeedFakes';
import { announcePhoneCameras, providePhoneCameraState, providePhoneCameraStream } from './phoneCameras';
import { usePhoneCameraFeeds } from './usePhoneCameraFeeds';

const phone = (device_id: string, device_name = device_id): PhoneCameraInfo => ({
  device_id,
  device_name,
  orientation: null,
});

const store = () => consoleStore.getState();
const streamOf = (id: string) => store().phoneCameras.find((camera) => camera.deviceId === id)?.stream;
const fetchedIds = (fetch: ReturnType<typeof installFakeFeedServer>['fetch']) =>
  fetch.mock.calls.map(([url]) => decodeURIComponent(String(url).split('~phone-camera/')[1]!));

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.unstubAllGlobals());

describe('console phone camera feeds', () => {
  it('opens a feed per listed camera and gives the provider its stream, state and picture', async () => {
    installFakeBackend({ list_phone_cameras: [phone('phone-camera-1', 'Pixel')] });
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    renderHook(() => usePhoneCameraFeeds());
    await waitFor(() => expect(server.responses).toHaveLength(1));
    expect(store().phoneCameras).toEqual([{ deviceId: 'phone-camera-1', label: 'Pixel', stream: media.streams[0] }]);
    expect(store().phoneCameraStates['phone-camera-1']).toBe('connecting');
    act(() => server.responses[0]!.send(frameBytes(true, 1)));
    await waitFor(() => expect(store().phoneCameraStates['phone-camera-1']).toBe('connected'));
  });

  it('"phone-camera-stop" stops that camera\'s feed and takes its stream away; the others stay', async () => {
    installFakeBackend({ list_phone_cameras: [phone('phone-camera-1'), phone('phone-camera-2')] });
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    renderHook(() => usePhoneCameraFeeds());
    await waitFor(() => expect(server.responses).toHaveLength(2));
    const first = server.responses.find((response) => response.url.endsWith('phone-camera-1'))!;

    act(() => bridge.deliver('phone-camera-stop', { device_id: 'phone-camera-1' }));
    expect(first.signal.aborted).toBe(true);
    expect(media.streams[0]!.track.stopped).toBe(true);
    expect(streamOf('phone-camera-1')).toBeUndefined();
    expect(store().phoneCameraStates['phone-camera-1']).toBeUndefined();
    expect(streamOf('phone-camera-2')).toBe(media.streams[1]);
    expect(media.streams[1]!.track.stopped).toBe(false);
  });

  it('follows the list: a new camera gets a feed, one that leaves loses it, one that stays keeps its own', async () => {
    installFakeBackend({ list_phone_cameras: [phone('phone-camera-1'), phone('phone-camera-2')] });
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    const view = renderHook(() => usePhoneCameraFeeds());
    await waitFor(() => expect(server.responses).toHaveLength(2));

    act(() =>
      bridge.deliver('phone-cameras-changed', {
        cameras: [phone('phone-camera-2', 'Renamed'), phone('phone-camera-3')],
      }),
    );
    await waitFor(() => expect(server.responses).toHaveLength(3));
    expect(fetchedIds(server.fetch)).toEqual(['phone-camera-1', 'phone-camera-2', 'phone-camera-3']);
    expect(media.streams.map((stream) => stream.track.stopped)).toEqual([true, false, false]);
    expect(store().phoneCameras.map((camera) => [camera.deviceId, camera.label, camera.stream])).toEqual([
      ['phone-camera-2', 'Renamed', media.streams[1]],
      ['phone-camera-3', 'phone-camera-3', media.streams[2]],
    ]);

    view.unmount();
    expect(media.streams.every((stream) => stream.track.stopped)).toBe(true);
    expect(store().phoneCameras.every((camera) => !camera.stream)).toBe(true);
  });

  it('an answer of the command older than an event does not bring back a camera that left', async () => {
    const answer = deferred<PhoneCameraInfo[]>();
    installFakeBackend({ list_phone_cameras: () => answer.promise });
    installFakeDecoding();
    const server = installFakeFeedServer();
    renderHook(() => usePhoneCameraFeeds());
    await waitFor(() => expect(server.fetch).not.toHaveBeenCalled());
    act(() => bridge.deliver('phone-cameras-changed', { cameras: [phone('phone-camera-2')] }));
    await act(async () => answer.resolve([phone('phone-camera-1')]));
    expect(store().phoneCameras.map((camera) => camera.deviceId)).toEqual(['phone-camera-2']);
    expect(fetchedIds(server.fetch)).toEqual(['phone-camera-2']);
  });

  it('a stand-in phone announced from outside (the end-to-end hook) keeps its stream and opens no feed', async () => {
    installFakeBackend({});
    installFakeDecoding();
    const server = installFakeFeedServer();
    renderHook(() => usePhoneCameraFeeds());
    // The end-to-end hook runs in a console that has long had the back end's list (no phones).
    await act(flush);
    const standIn = asStream(new FakeStream());
    act(() => {
      announcePhoneCameras([{ device_id: 'phone-camera-e2e', device_name: 'Test phone' }]);
      providePhoneCameraStream('phone-camera-e2e', standIn);
      providePhoneCameraState('phone-camera-e2e', 'connected');
    });
    await act(async () => {});
    expect(server.fetch).not.toHaveBeenCalled();
    expect(streamOf('phone-camera-e2e')).toBe(standIn);
    expect(store().phoneCameraStates['phone-camera-e2e']).toBe('connected');
  });
});
