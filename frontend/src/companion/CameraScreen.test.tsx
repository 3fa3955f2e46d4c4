import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { CAM, fakeCamera, flush } from '../test/companion/cameraFakes';
import { browserCameraDeps } from './CameraScreen';
import { CompanionApp } from './CompanionApp';
import { connected, NO_PERMISSIONS } from '../test/companion/snapshotFixture';
import { translator, type Language } from './texts';

function cameraPage(options: Parameters<typeof fakeCamera>[0] = {}, language: Language = 'en') {
  const page = connected({ permissions: { ...NO_PERMISSIONS, camera: true, scripture: true } });
  const fake = fakeCamera(options);
  // The browser's parts are fakes; the server calls go over the page's own client and socket.
  const makeDeps = () => ({ ...fake.deps, call: browserCameraDeps(page.client, () => 'Phone').call });
  const t = translator(language);
  render(<CompanionApp client={page.client} t={t} cameraDeps={makeDeps} />);
  act(() => screen.getByRole('tab', { name: t('tabCamera') }).click());
  const methods = () =>
    page.socket.sent
      .map((text) => JSON.parse(text) as { command_id: string; type: string; payload: unknown })
      .filter((frame) => frame.type.startsWith('camera.'));
  const receive = (kind: string, payload: unknown) =>
    act(() => page.socket.onmessage?.({ data: JSON.stringify({ kind, revision: 1, timestamp: 1, payload }) }));
  // The page's socket answers each command as the server would.
  const answerAll = async () => {
    for (const sent of methods()) {
      const result = sent.type === 'camera.start' ? { device_id: `phone-camera-${CAM}` } : null;
      page.socket.onmessage?.({ data: JSON.stringify({ command_id: sent.command_id, ok: true, revision: 1, result }) });
    }
    await act(flush);
  };
  return { ...page, fake, t, methods, receive, answerAll };
}

describe('camera mode', () => {
  it('is a tab only for a device with the camera permission, which alone offers no control', () => {
    const scripture = connected({ permissions: { ...NO_PERMISSIONS, scripture: true } });
    const { unmount } = render(<CompanionApp client={scripture.client} t={translator('en')} />);
    expect(screen.queryByRole('tab', { name: 'Camera' })).toBeNull();
    unmount();
    const camera = connected({ permissions: { ...NO_PERMISSIONS, camera: true } });
    render(<CompanionApp client={camera.client} t={translator('en')} />);
    expect(screen.getByRole('tab', { name: 'Camera' })).toBeTruthy();
    expect(screen.queryByText('Take control')).toBeNull();
  });

  it('starts with a focused native button, takes this camera’s answer from the socket, and stops on leaving the mode', async () => {
    const page = cameraPage();
    const start = screen.getByRole('button', { name: 'Start camera' });
    start.focus();
    await act(async () => {
      start.click();
      await flush();
    });
    for (let round = 0; round < 4; round++) await page.answerAll();
    expect(page.methods().map((m) => m.type)).toEqual(['camera.start', 'camera.offer', 'camera.ice']);
    expect(screen.getByTestId('camera-status').textContent).toBe('Connecting to the console…');

    page.receive('camera.answer', { device_id: 'cam-someone-else', sdp: 'theirs', target: 'operator' });
    page.receive('camera.answer', { device_id: CAM, sdp: 'v=0 answer', target: 'operator' });
    await act(flush);
    expect(page.fake.peers[0].remote).toEqual(['v=0 answer']);
    act(() => page.fake.peers[0].connect('connected'));
    expect(screen.getByTestId('camera-status').textContent).toBe('The console receives this camera.');

    act(() => screen.getByRole('tab', { name: 'Live' }).click());
    expect(page.methods().at(-1)).toMatchObject({ type: 'camera.stop', payload: { device_id: CAM } });
    expect(page.fake.track.stopped).toBe(true);
  });

  it('stops when the page is left', async () => {
    const page = cameraPage();
    await act(async () => {
      screen.getByRole('button', { name: 'Start camera' }).click();
      await flush();
    });
    for (let round = 0; round < 4; round++) await page.answerAll();
    act(() => {
      window.dispatchEvent(new Event('pagehide'));
    });
    expect(page.methods().at(-1)).toMatchObject({ type: 'camera.stop', payload: { device_id: CAM } });
    expect(screen.getByRole('button', { name: 'Start camera' })).toBeTruthy();
  });

  it('says in the page’s language why the camera did not open', async () => {
    const page = cameraPage({ media: Object.assign(new Error('x'), { name: 'NotAllowedError' }) }, 'es');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: page.t('cameraStart') }));
      await flush();
    });
    expect(screen.getByRole('alert').textContent).toBe(page.t('cameraDenied'));
    expect(page.methods()).toEqual([]);
  });

  it('shows the torch only when the camera offers one, as a toggle', async () => {
    const page = cameraPage({ torch: true });
    expect(screen.queryByRole('button', { name: 'Torch' })).toBeNull();
    await act(async () => {
      screen.getByRole('button', { name: 'Start camera' }).click();
      await flush();
    });
    const torch = screen.getByRole('button', { name: 'Torch' });
    expect(torch.getAttribute('aria-pressed')).toBe('false');
    await act(async () => {
      torch.click();
      await flush();
    });
    expect(screen.getByRole('button', { name: 'Torch' }).getAttribute('aria-pressed')).toBe('true');
    expect(page.fake.track.applied.map((c) => c.advanced)).toEqual([[{ torch: true }]]);
  });
});
