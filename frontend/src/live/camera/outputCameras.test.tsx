import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { callsOf, installFakeBackend } from '../../test/fakeBackend';
import { installFakeMedia, removeFakeMedia, settle } from '../../test/camera/fakeMedia';
import { frameCameraIds, outputCameraWarning, useOutputCameraStreams } from './outputCameras';
import { resetCameraRegistry } from './registry';
import type { DisplayItem } from '../../generated/contract';

const cameraItem = (deviceId: string): DisplayItem => ({
  type: 'Camera',
  data: { deviceId, opacity: 1, objectFit: 'cover', mirrored: false },
});

let media: ReturnType<typeof installFakeMedia>;
beforeEach(() => {
  installFakeBackend();
  media = installFakeMedia();
});
afterEach(() => {
  resetCameraRegistry();
  removeFakeMedia();
});

describe('output cameras', () => {
  it('collects the background, item and zone cameras once each, and none without an item', () => {
    const scene = {
      type: 'SceneComposition',
      data: {
        scene_id: 's',
        name: 'S',
        zones: [{ item: cameraItem('cam-b') }, { item: cameraItem('cam-a') }, { item: { type: 'Timer', data: {} } }],
      },
    } as unknown as DisplayItem;
    expect(frameCameraIds(scene, { deviceId: 'cam-a' })).toEqual(['cam-a', 'cam-b']);
    expect(frameCameraIds(cameraItem('phone-camera-1'), null)).toEqual(['phone-camera-1']);
    expect(frameCameraIds(null, { deviceId: 'cam-a' })).toEqual([]);
  });

  it('captures only while active and warns the operator once per new failure', async () => {
    const view = renderHook(({ active }) => useOutputCameraStreams(['cam-a', 'phone-camera-1'], 'output', active), {
      initialProps: { active: false },
    });
    await act(settle);
    expect(media.getUserMedia).not.toHaveBeenCalled();
    view.rerender({ active: true });
    await act(settle);
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    await act(async () => media.refuse('NotAllowedError'));
    await act(settle);
    const warnings = callsOf('plugin:event|emit').filter((call) => call.args.event === 'operator-warning');
    expect(warnings.map((call) => (call.args.payload as { message: string }).message)).toEqual([
      'A camera used by the live output is unavailable because camera permission was denied. Check the camera and retry.',
    ]);
  });

  it.each([
    ['permission', 'camera permission was denied'],
    ['device', 'the device was disconnected or became unavailable'],
    ['unknown', 'the device could not be opened'],
  ] as const)('a %s error reads "%s"', (error, reason) => {
    expect(outputCameraWarning(error)).toBe(
      `A camera used by the live output is unavailable because ${reason}. Check the camera and retry.`,
    );
  });
});
