import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplayItem } from '../../generated/contract';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { CameraPanel } from './CameraPanel';
import { FakeStream, asStream, installFakeMedia, removeFakeMedia, settle } from '../../test/camera/fakeMedia';
import { resetCameraRegistry } from './registry';

let media: ReturnType<typeof installFakeMedia>;
const onStage = vi.fn();
const onLive = vi.fn();
const onAddToSchedule = vi.fn();

beforeEach(() => {
  installFakeBackend({ save_settings: null });
  media = installFakeMedia([
    { deviceId: 'cam-a', label: 'Desk' },
    { deviceId: 'cam-b', label: 'Pulpit' },
  ]);
  onStage.mockReset();
  onLive.mockReset();
  onAddToSchedule.mockReset();
});
afterEach(() => {
  resetCameraRegistry();
  removeFakeMedia();
});

async function renderPanel() {
  render(
    <LocaleProvider>
      <CameraPanel onStage={onStage} onLive={onLive} onAddToSchedule={onAddToSchedule} />
    </LocaleProvider>,
  );
  await act(settle);
}

/** Answers every waiting camera open, oldest first. */
async function connectAll(): Promise<FakeStream[]> {
  const streams: FakeStream[] = [];
  await act(async () => {
    while (media.opens.length) streams.push(media.answer());
  });
  await act(settle);
  return streams;
}

const camera = (deviceId: string, extra: Record<string, unknown> = {}): DisplayItem => ({
  type: 'Camera',
  data: {
    deviceId,
    opacity: 1,
    objectFit: 'cover',
    mirrored: false,
    transition: 'fade',
    transitionDuration: 0.4,
    ...extra,
  },
});

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('CameraPanel', () => {
  it('takes the first camera live with the staging defaults once its feed is connected', async () => {
    await renderPanel();
    expect(consoleStore.getState().selectedCameraId).toBe('cam-a');
    expect((screen.getByRole('button', { name: 'Go Live' }) as HTMLButtonElement).disabled).toBe(true);
    await connectAll();
    click('Go Live');
    expect(onLive).toHaveBeenCalledWith(camera('cam-a'));
  });

  it('refuses to go live or take a slot on a feed that ended since it was drawn', async () => {
    await renderPanel();
    fireEvent.click(screen.getByRole('tab', { name: 'A/B' }));
    await act(settle);
    const streams = await connectAll();
    // The tracks end without telling anyone: the buttons still look ready.
    for (const stream of streams) stream.track.readyState = 'ended';
    click('Go Live');
    expect(consoleStore.getState().toast).toBe('Wait for the selected camera feed to connect before going live');
    fireEvent.click(screen.getAllByRole('button', { name: 'Take' })[0]);
    expect(consoleStore.getState().toast).toBe('Wait for this camera feed to connect before taking it live');
    expect(onLive).not.toHaveBeenCalled();
  });

  it('re-sends live and staged items of the adjusted camera, and only stores for any other', async () => {
    seedConsoleStore({ liveItem: camera('cam-a'), stagedItem: camera('cam-a') });
    await renderPanel();
    await connectAll();
    fireEvent.click(screen.getByRole('tab', { name: 'Adjust' }));
    fireEvent.click(screen.getByText('Framing'));
    click('Off');
    expect(onLive).toHaveBeenCalledWith(camera('cam-a', { mirrored: true }));
    expect(onStage).toHaveBeenCalledWith(camera('cam-a', { mirrored: true }));
    expect(consoleStore.getState().cameraDefaults['cam-a']).toMatchObject({ mirrored: true });

    onLive.mockReset();
    onStage.mockReset();
    act(() => consoleStore.getState().setSelectedCameraId('cam-b'));
    await connectAll();
    fireEvent.click(screen.getByRole('button', { name: '#00B140' }));
    expect(onLive).not.toHaveBeenCalled();
    expect(onStage).not.toHaveBeenCalled();
    expect(consoleStore.getState().cameraDefaults['cam-b']).toMatchObject({ backdropColor: '#00B140' });
  });

  it('sets the camera background through the saved settings, backdrop included', async () => {
    consoleStore.getState().setCameraDefaults('cam-a', { backdropColor: '#0f172a', opacity: 0.5 });
    await renderPanel();
    click('Set BG');
    await act(settle);
    const saved = callsOf('save_settings').at(-1)?.args as { settings: { background: unknown } };
    expect(saved.settings.background).toEqual({
      type: 'Camera',
      value: { ...camera('cam-a', { opacity: 0.5, backdropColor: '#0f172a' }).data },
    });
    expect((screen.getByRole('button', { name: 'Clear BG' }) as HTMLButtonElement).disabled).toBe(false);
    click('Clear BG');
    await act(settle);
    expect(
      (callsOf('save_settings').at(-1)?.args as { settings: { background: unknown } }).settings.background,
    ).toEqual({
      type: 'None',
    });
  });

  it('fills empty slots from the sources and keeps them in local storage', async () => {
    window.localStorage.setItem('cameraPresets', JSON.stringify([null, 'cam-x', 7]));
    await renderPanel();
    expect(JSON.parse(window.localStorage.getItem('cameraPresets') ?? '')).toEqual(['cam-a', 'cam-x', null, null]);
  });

  it.each([
    {
      name: 'A live and B connected: cut to B and exchange',
      live: 'cam-a',
      connectB: true,
      toast: null,
      slots: ['cam-b', 'cam-a'],
      sent: 'cam-b',
    },
    {
      name: 'A live and B still connecting: only the toast',
      live: 'cam-a',
      connectB: false,
      toast: 'Wait for camera B to connect before switching the live feed',
      slots: ['cam-a', 'cam-b'],
      sent: null,
    },
    {
      name: 'nothing live: exchange only',
      live: null,
      connectB: true,
      toast: null,
      slots: ['cam-b', 'cam-a'],
      sent: null,
    },
  ])('Swap A / B, $name', async ({ live, connectB, toast, slots, sent }) => {
    seedConsoleStore({ liveItem: live ? camera(live) : null });
    await renderPanel();
    fireEvent.click(screen.getByRole('tab', { name: 'A/B' }));
    await act(settle);
    // Opens in order: the preview's cam-a, then the slot cameras cam-a (shared) and cam-b.
    await act(async () => {
      media.answer();
    });
    if (connectB) await connectAll();
    await act(settle);
    click('Swap A / B');
    expect(consoleStore.getState().toast).toBe(toast);
    expect(JSON.parse(window.localStorage.getItem('cameraPresets') ?? '').slice(0, 2)).toEqual(slots);
    if (sent) expect(onLive).toHaveBeenCalledWith(camera(sent));
    else expect(onLive).not.toHaveBeenCalled();
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
  });

  it('writes the chosen transition into the items it builds', async () => {
    await renderPanel();
    await connectAll();
    fireEvent.click(screen.getByRole('tab', { name: 'A/B' }));
    click('Cut');
    expect(window.localStorage.getItem('cameraTransition')).toBe('none');
    click('Stage');
    expect(onStage).toHaveBeenCalledWith(camera('cam-a', { transition: 'none' }));
  });

  it('refuses a snapshot before the first frame, and reports a failed save', async () => {
    await renderPanel();
    await connectAll();
    click('Snapshot');
    expect(consoleStore.getState().toast).toBe('Wait for the camera feed to start before taking a snapshot');

    const video = screen.getByTestId('camera-video') as HTMLVideoElement;
    Object.defineProperty(video, 'videoWidth', { configurable: true, value: 640 });
    Object.defineProperty(video, 'videoHeight', { configurable: true, value: 360 });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      translate: vi.fn(),
      rotate: vi.fn(),
      drawImage: vi.fn(),
    } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,AAAA');
    installFakeBackend({
      save_settings: null,
      save_camera_snapshot: fail('Invalid PNG data: the snapshot is damaged.'),
    });
    click('Snapshot');
    await act(settle);
    expect(consoleStore.getState().toast).toBe('Snapshot failed: Invalid PNG data: the snapshot is damaged.');

    const media = { id: 'm1', name: 'snapshot.png' };
    installFakeBackend({ save_settings: null, save_camera_snapshot: () => media as never });
    click('Snapshot');
    await act(settle);
    expect(callsOf('save_camera_snapshot').at(-1)?.args).toEqual({ dataUrl: 'data:image/png;base64,AAAA' });
    expect(onStage).toHaveBeenCalledWith({ type: 'Media', data: media });
    expect(consoleStore.getState().toast).toBe('Snapshot staged: snapshot.png');
  });

  it('shows the permission banner, and Retry opens the camera again', async () => {
    await renderPanel();
    await act(async () => media.refuse('NotAllowedError'));
    await act(settle);
    expect(screen.getByRole('alert').textContent).toContain('Camera permission denied');
    click('Retry');
    await act(settle);
    expect(screen.queryByRole('alert')).toBeNull();
    await connectAll();
    expect((screen.getByRole('button', { name: 'Go Live' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('lists a phone from the stream provider and takes it live once connected', async () => {
    await renderPanel();
    const stream = new FakeStream();
    act(() => {
      seedConsoleStore({
        phoneCameras: [{ deviceId: 'phone-camera-1', label: 'Pixel', stream: asStream(stream) }],
        phoneCameraStates: { 'phone-camera-1': 'connected' },
      });
    });
    fireEvent.click(screen.getByRole('button', { name: /Pixel/ }));
    click('Go Live');
    expect(onLive).toHaveBeenCalledWith(camera('phone-camera-1'));
    // A phone is never opened through the capture interface.
    expect(media.getUserMedia.mock.calls.every(([c]) => JSON.stringify(c).includes('cam-'))).toBe(true);
  });

  it('shows both empty texts and keeps every action off without cameras', async () => {
    media.setDevices([]);
    await renderPanel();
    screen.getByText('No webcams found.');
    screen.getByText('Pair a phone in Remote Control, then start its camera to see it here.');
    for (const name of ['Go Live', 'Stage', 'Snapshot', 'Add to plan', 'Set BG', 'Clear BG']) {
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    }
  });
});
