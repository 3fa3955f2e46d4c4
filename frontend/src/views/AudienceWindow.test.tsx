import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../bridge';
import type { DisplayItem, OutputConfig, PresentationSnapshot } from '../generated/contract';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { callsOf, deferred, flush, installFakeBackend } from '../test/fakeBackend';
import { cameraBackground, outputConfig, presentationSnapshot, verse as verseRecord } from '../test/records';
import { AudienceWindow } from './AudienceWindow';
import { installFakeMedia, removeFakeMedia, settle } from '../test/camera/fakeMedia';
import { resetCameraRegistry } from '../live/camera/registry';

afterEach(() => vi.useRealTimers());

const lowerThird = (name: string, autoHideSeconds: number) => ({
  data: { kind: 'Nameplate', data: { name } },
  template: { autoHideSeconds },
});

const verseItem = (text: string, verse = 16): DisplayItem => ({ type: 'Verse', data: verseRecord({ verse, text }) });

async function mount(label: string, members: Partial<PresentationSnapshot> = {}) {
  const snapshot = presentationSnapshot(members);
  installFakeBackend({ presentation_snapshot: snapshot, output_bus_snapshot: snapshot, hide_lower_third: null });
  render(<AudienceWindow label={label} />);
  await act(flush);
  await act(flush);
}

describe('audience window', () => {
  it('draws the snapshot, then events, and never the waiting text before the snapshot', async () => {
    await mount('output', { live: verseItem('For God so loved') });
    expect(screen.getByTestId('verse-text').textContent).toBe('For God so loved');
    act(() => bridge.deliver('settings-changed', { theme: 'dark', is_blanked: true }));
    expect(screen.getByTestId('frame-blank').childElementCount).toBe(0);
  });

  it('a window on another bus draws its own bus and none of the primary output', async () => {
    const verse = (text: string) => verseItem(text);
    await mount('overflow', { live: verse('Snapshot') });
    act(() => bridge.deliver('live-item-update', { detected_item: verse('Primary') }));
    act(() => bridge.deliver('output-bus-live-item-update', { busId: 'elsewhere', item: verse('Other bus') }));
    expect(screen.getByTestId('verse-text').textContent).toBe('Snapshot');
    act(() => bridge.deliver('output-bus-live-item-update', { busId: 'aux-overflow', item: verse('Its own') }));
    expect(screen.getByTestId('verse-text').textContent).toBe('Its own');
  });

  it('hides a lower third once, from the projector, and only the one its timer was set for', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount('output');
    act(() => bridge.deliver('lower-third-update', lowerThird('First', 5)));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    act(() => bridge.deliver('lower-third-update', lowerThird('Second', 5)));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(callsOf('hide_lower_third')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(callsOf('hide_lower_third')).toHaveLength(1);
  });

  it('another audience window leaves the hide to the projector', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount('capture');
    act(() => bridge.deliver('lower-third-update', lowerThird('Only', 1)));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(callsOf('hide_lower_third')).toHaveLength(0);
  });

  it('a hidden window keeps drawing what goes live, and once shown draws it at rest without redrawing', async () => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      const first = verseItem('For God so loved');
      const next = verseItem('For God sent not', 17);
      await mount('output', {
        live: first,
        settings: { ...DEFAULT_SETTINGS, theme: 'dark', slide_transition: 'fade' },
      });
      await act(async () => bridge.deliver('live-item-update', { detected_item: next }));
      const drawn = screen.getByTestId('verse-text');
      expect(drawn.textContent).toBe('For God sent not');
      expect(screen.queryByText('For God so loved')).toBeNull();
      visibility.mockReturnValue('visible');
      act(() => document.dispatchEvent(new Event('visibilitychange')));
      expect(screen.getByTestId('verse-text')).toBe(drawn);
      // The verse itself is never transparent: only the item's layer carries the transition.
      expect(['', '1']).toContain((drawn.closest('.frame-verse-content') as HTMLElement).style.opacity);
      expect(screen.queryByTestId('waiting-text')).toBeNull();
    } finally {
      visibility.mockRestore();
    }
  });

  it('draws nothing until the configuration is in, so a blanked output never shows the live verse first', async () => {
    const outputs = deferred<OutputConfig[]>();
    installFakeBackend({
      presentation_snapshot: presentationSnapshot({ live: verseItem('For God so loved') }),
      outputs_list: () => outputs.promise,
    });
    render(<AudienceWindow label="output" />);
    await act(flush);
    await act(flush);
    expect(screen.queryByTestId('verse-text')).toBeNull();
    expect(screen.queryByTestId('waiting-text')).toBeNull();
    await act(async () => {
      outputs.resolve([outputConfig({ id: 'main-out', window_label: 'output', presentation: { blanked: true } })]);
      await flush();
    });
    expect(screen.getByTestId('frame-blank')).toBeTruthy();
    expect(screen.queryByTestId('verse-text')).toBeNull();
  });
});

describe('audience window cameras', () => {
  afterEach(() => {
    resetCameraRegistry();
    removeFakeMedia();
  });

  const camera = (deviceId: string): DisplayItem => ({
    type: 'Camera',
    data: cameraBackground({ deviceId, opacity: 1 }),
  });

  it.each([
    ['a shown projector opens the live camera', 'output', true, 1],
    ['a hidden projector opens none', 'output', false, 0],
    ['the capture window opens none while nothing records', 'capture', true, 0],
  ] as const)('%s', async (_name, label, visible, opened) => {
    const media = installFakeMedia();
    installFakeBackend({
      presentation_snapshot: presentationSnapshot({ live: camera('cam-a') }),
      outputs_list: [outputConfig({ id: 'main', window_label: label, visible })],
    });
    render(<AudienceWindow label={label} />);
    await act(flush);
    await act(flush);
    await act(settle);
    expect(media.getUserMedia).toHaveBeenCalledTimes(opened);
  });
});
