import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import type { DisplayItem } from '../../generated/contract';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { cameraBackground, outputConfig, presentationSnapshot, verse } from '../../test/records';
import { AudienceWindow } from '../AudienceWindow';
import { RETRY_DELAYS_MS } from '../../live/camera/phoneCameraFeed';
import { frameBytes, installFakeDecoding, installFakeFeedServer } from '../../test/camera/phoneCameraFeedFakes';
import { PHONE_CAMERA_LOST_WARNING, phoneCameraStreams } from './useAudiencePhoneCameras';

const PHONE = 'phone-camera-1';
const camera = (deviceId: string): DisplayItem => ({
  type: 'Camera',
  data: cameraBackground({ deviceId, opacity: 1 }),
});
const shownStream = () => (screen.queryByTestId('camera-video') as HTMLVideoElement | null)?.srcObject ?? null;
const warnings = () =>
  callsOf('plugin:event|emit')
    .filter((call) => call.args.event === 'operator-warning')
    .map((call) => (call.args.payload as { message: string }).message);

async function mount(live: DisplayItem, visible = true) {
  installFakeBackend({
    presentation_snapshot: presentationSnapshot({ live }),
    outputs_list: [outputConfig({ id: 'main', window_label: 'output', visible })],
  });
  render(<AudienceWindow label="output" />);
  await act(flush);
  await act(flush);
}

// vi.waitFor with a bound a busy machine never reaches; it returns once the check passes.
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 15_000 });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('audience window phone cameras', () => {
  it('shows a phone camera from its feed until the phone stops it, and again once it is listed again', async () => {
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    await mount(camera(PHONE));
    await waitFor(() => expect(shownStream()).toBe(media.streams[0]));
    expect(phoneCameraStreams().get(PHONE)).toBe(media.streams[0]);
    expect(server.responses[0]!.url).toMatch(/~phone-camera\/phone-camera-1$/);
    act(() => server.responses[0]!.send(frameBytes(true, 1)));
    await waitFor(() => expect(media.drawn).toHaveLength(1));

    act(() => bridge.deliver('phone-camera-stop', { device_id: PHONE }));
    expect(server.responses[0]!.signal.aborted).toBe(true);
    expect(media.streams[0]!.track.stopped).toBe(true);
    expect(phoneCameraStreams().has(PHONE)).toBe(false);
    expect(shownStream()).toBeNull();
    // Another camera's list does not bring it back; its own listing does.
    act(() => bridge.deliver('phone-cameras-changed', { cameras: [] }));
    await act(flush);
    expect(server.fetch).toHaveBeenCalledTimes(1);
    act(() =>
      bridge.deliver('phone-cameras-changed', {
        cameras: [{ device_id: PHONE, device_name: 'Pixel', orientation: null }],
      }),
    );
    await waitFor(() => expect(shownStream()).toBe(media.streams[1]));
  });

  it('closes the feed when the camera is no longer shown', async () => {
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    await mount(camera(PHONE));
    await waitFor(() => expect(server.responses).toHaveLength(1));
    act(() => bridge.deliver('live-item-update', { detected_item: { type: 'Verse', data: verse({ text: 'Next' }) } }));
    await waitFor(() => expect(server.responses[0]!.signal.aborted).toBe(true));
    expect(media.streams[0]!.track.stopped).toBe(true);
    expect(phoneCameraStreams().has(PHONE)).toBe(false);
  });

  it('a hidden projector opens no feed', async () => {
    installFakeDecoding();
    const server = installFakeFeedServer();
    await mount(camera(PHONE), false);
    await act(flush);
    expect(server.fetch).not.toHaveBeenCalled();
    expect(phoneCameraStreams().size).toBe(0);
  });

  it('warns the operator once when the feed fails, and again only after it connected', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const media = installFakeDecoding();
    const server = installFakeFeedServer([404, 404, 'live', 404]);
    await mount(camera(PHONE));
    await eventually(() => expect(warnings()).toEqual([PHONE_CAMERA_LOST_WARNING]));
    await act(() => vi.advanceTimersByTimeAsync(RETRY_DELAYS_MS[0]!));
    await eventually(() => expect(server.fetch).toHaveBeenCalledTimes(2));
    await act(() => vi.advanceTimersByTimeAsync(RETRY_DELAYS_MS[1]!));
    await eventually(() => expect(server.responses).toHaveLength(1));
    expect(warnings()).toHaveLength(1);
    act(() => server.responses[0]!.send(frameBytes(true, 1)));
    await eventually(() => expect(media.drawn).toHaveLength(1));
    act(() => server.responses[0]!.end());
    await act(() => vi.advanceTimersByTimeAsync(RETRY_DELAYS_MS[0]!));
    // The server now refuses: a new failure after a connection warns again.
    await eventually(() => expect(warnings()).toHaveLength(2));
  });
});
