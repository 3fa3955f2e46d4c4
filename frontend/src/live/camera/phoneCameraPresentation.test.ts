import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplayItem } from '../../generated/contract';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { cameraBackground, verse } from '../../test/records';
import {
  phoneCameraPresentation,
  PRESENTATION_INTERVAL_MS,
  usePhoneCameraPresentation,
  type PresentationInputs,
} from './phoneCameraPresentation';

const PHONE = 'phone-camera-a';
const OTHER = 'phone-camera-b';

const camera = (deviceId: string, members: Parameters<typeof cameraBackground>[0] = {}): DisplayItem => ({
  type: 'Camera',
  data: cameraBackground({ deviceId, ...members }),
});

function inputs(members: Partial<PresentationInputs> = {}): PresentationInputs {
  return {
    cameraDefaults: {},
    cameraLook: {},
    cameraOrientations: {},
    cameraQuality: {},
    cameraGuides: false,
    cameraTestPattern: false,
    cameraTorch: {},
    phoneCameras: [
      { deviceId: PHONE, label: 'Pixel' },
      { deviceId: OTHER, label: 'iPhone' },
    ],
    liveItem: null,
    stagedItem: null,
    ...members,
  };
}

describe('the presentation a phone camera is sent', () => {
  it('is the neutral camera when nothing is set for it', () => {
    expect(phoneCameraPresentation(PHONE, inputs(), 7)).toEqual({
      orientation: 'portrait',
      fit: 'cover',
      mirror: false,
      opacity: 1,
      rotation: 0,
      zoom: 1,
      panX: 0,
      panY: 0,
      brightness: 1,
      contrast: 1,
      saturation: 1,
      aspect: '16:9',
      guides: false,
      testPattern: false,
      quality: 'balanced',
      torch: false,
      revision: 7,
    });
  });

  const defaults = { cameraDefaults: { [PHONE]: { objectFit: 'contain' as const, mirrored: true, opacity: 0.5 } } };
  it.each([
    {
      name: 'the camera defaults when no item shows it',
      given: {
        ...defaults,
        liveItem: camera(OTHER, { objectFit: 'fill' }),
        stagedItem: { type: 'Verse', data: verse() },
      },
      framing: { fit: 'contain', mirror: true, opacity: 0.5 },
    },
    {
      name: 'the live item over the staged one',
      given: {
        ...defaults,
        liveItem: camera(PHONE, { objectFit: 'fill', mirrored: true, opacity: 0.3 }),
        stagedItem: camera(PHONE, { objectFit: 'blur', mirrored: false, opacity: 0.8 }),
      },
      framing: { fit: 'fill', mirror: true, opacity: 0.3 },
    },
    {
      name: 'the staged item when the live one shows another camera',
      given: {
        ...defaults,
        liveItem: camera(OTHER, { objectFit: 'fill', mirrored: true, opacity: 0.2 }),
        stagedItem: camera(PHONE, { objectFit: 'blur', mirrored: false, opacity: 0.8 }),
      },
      framing: { fit: 'blur', mirror: false, opacity: 0.8 },
    },
    {
      name: 'the output’s reading of an item without opacity and with an unknown fit',
      given: { ...defaults, liveItem: camera(PHONE, { objectFit: 'stretch', opacity: null }) },
      framing: { fit: 'cover', mirror: false, opacity: 1 },
    },
  ] satisfies Array<{ name: string; given: Partial<PresentationInputs>; framing: object }>)(
    'frames the camera as $name',
    ({ given, framing }) => {
      expect(phoneCameraPresentation(PHONE, inputs(given), 1)).toMatchObject(framing);
    },
  );

  it.each([
    { name: 'no override: as the phone reports', override: undefined, reported: 'landscape', expected: 'landscape' },
    { name: 'the override', override: 'landscape', reported: 'portrait', expected: 'landscape' },
    {
      name: 'the phone’s upside-down form of the override',
      override: 'landscape',
      reported: 'landscape-180',
      expected: 'landscape-180',
    },
  ] as const)('turns the camera to $name', ({ override, reported, expected }) => {
    const given = inputs({
      cameraOrientations: override ? { [PHONE]: override } : {},
      phoneCameras: [{ deviceId: PHONE, label: 'Pixel', orientation: reported }],
    });
    expect(phoneCameraPresentation(PHONE, given, 1).orientation).toBe(expected);
  });

  it('carries this camera’s own look, profile and torch, and the shared guides and test pattern', () => {
    const given = inputs({
      cameraLook: {
        [PHONE]: { brightness: 1.2, contrast: 0.9, saturation: 0, zoom: 2, panX: 0.1, panY: -0.2, rotation: 90 },
        [OTHER]: { brightness: 3, contrast: 3, saturation: 3, zoom: 3, panX: 3, panY: 3, rotation: 0 },
      },
      cameraQuality: { [PHONE]: 'quality', [OTHER]: 'low' },
      cameraTorch: { [OTHER]: true },
      cameraGuides: true,
      cameraTestPattern: true,
    });
    expect(phoneCameraPresentation(PHONE, given, 1)).toMatchObject({
      brightness: 1.2,
      contrast: 0.9,
      saturation: 0,
      zoom: 2,
      panX: 0.1,
      panY: -0.2,
      rotation: 0,
      quality: 'quality',
      torch: false,
      guides: true,
      testPattern: true,
    });
    expect(phoneCameraPresentation(OTHER, given, 1)).toMatchObject({ quality: 'low', torch: true, zoom: 3 });
  });
});

describe('sending the presentation to the phones', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    seedConsoleStore({
      phoneCameras: [
        { deviceId: PHONE, label: 'Pixel' },
        { deviceId: OTHER, label: 'iPhone' },
      ],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
  const sent = () =>
    callsOf('phone_camera_presentation').map((call) => {
      const presentation = call.args.presentation as { brightness: number; revision: number };
      return { deviceId: call.args.deviceId, brightness: presentation.brightness, revision: presentation.revision };
    });
  const setBrightness = (value: number) =>
    act(() => consoleStore.getState().setCameraLook(PHONE, { brightness: value }));

  it('sends every phone its presentation at once, and again with a raised revision when the look changes', async () => {
    installFakeBackend({ phone_camera_presentation: null });
    renderHook(() => usePhoneCameraPresentation());
    await settle();
    const first = sent();
    expect(first.map((call) => call.deviceId)).toEqual([PHONE, OTHER]);
    const revision = first[0].revision;
    expect(first[1].revision).toBe(revision);

    setBrightness(1.4);
    await settle(PRESENTATION_INTERVAL_MS);
    expect(sent().slice(2)).toEqual([
      { deviceId: PHONE, brightness: 1.4, revision: revision + 1 },
      { deviceId: OTHER, brightness: 1, revision: revision + 1 },
    ]);
  });

  it('sends a burst of changes as its last value, at most once per interval', async () => {
    installFakeBackend({ phone_camera_presentation: null });
    renderHook(() => usePhoneCameraPresentation());
    await settle(PRESENTATION_INTERVAL_MS);
    const start = sent().length;

    // One burst in one task: one round.
    setBrightness(1.1);
    setBrightness(1.2);
    setBrightness(1.3);
    await settle();
    expect(
      sent()
        .slice(start)
        .filter((call) => call.deviceId === PHONE),
    ).toEqual([expect.objectContaining({ brightness: 1.3 })]);

    // A drag right after: nothing before the interval is over, then only the last value.
    for (const value of [1.4, 1.5, 1.6]) {
      setBrightness(value);
      await settle(10);
    }
    expect(sent().length).toBe(start + 2);
    await settle(PRESENTATION_INTERVAL_MS);
    const phone = sent().filter((call) => call.deviceId === PHONE);
    expect(phone.slice(-2).map((call) => call.brightness)).toEqual([1.3, 1.6]);
    expect(sent().length).toBe(start + 4);
  });

  it('sends nothing for a change that is not part of the presentation, nor after it is unmounted', async () => {
    installFakeBackend({ phone_camera_presentation: null });
    const { unmount } = renderHook(() => usePhoneCameraPresentation());
    await settle(PRESENTATION_INTERVAL_MS);
    const start = sent().length;

    act(() => consoleStore.getState().setPhoneCameraState(PHONE, 'connected'));
    await settle(PRESENTATION_INTERVAL_MS);
    expect(sent().length).toBe(start);

    setBrightness(1.7);
    await settle();
    setBrightness(1.8);
    await settle(10);
    unmount();
    await settle(PRESENTATION_INTERVAL_MS);
    expect(sent().map((call) => call.brightness)).not.toContain(1.8);
  });

  it('ignores a failed send and keeps sending on the next change', async () => {
    installFakeBackend({ phone_camera_presentation: fail('The phone camera is not registered') });
    renderHook(() => usePhoneCameraPresentation());
    await settle(PRESENTATION_INTERVAL_MS);
    setBrightness(0.8);
    await settle(PRESENTATION_INTERVAL_MS);
    expect(
      sent()
        .filter((call) => call.deviceId === PHONE)
        .map((call) => call.brightness),
    ).toEqual([1, 0.8]);
  });
});
