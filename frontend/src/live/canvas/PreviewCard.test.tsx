import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import type { DisplayItem } from '../../store/backend';
import { resetConsoleStore } from '../../store/consoleStore';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { mediaItem } from '../../test/records';
import { PreviewCard, countdownText } from './PreviewCard';

const video = (id: string, members: Record<string, unknown> = {}): DisplayItem => ({
  type: 'Media',
  data: mediaItem({ id, name: `Clip ${id}`, path: `${id}.webm`, media_type: 'Video', ...members }),
});

const report = (members: Record<string, unknown> = {}) => ({
  playing: true,
  currentTime: 95,
  duration: 100,
  volume: 0.8,
  muted: false,
  rate: 1,
  ...members,
});

/** The media-control messages the card sent, in order. */
const controls = () =>
  callsOf('plugin:event|emit')
    .map((call) => call.args as { event: string; payload: unknown })
    .filter((args) => args.event === 'media-control')
    .map((args) => args.payload);

const button = (name: string) => screen.getByRole('button', { name });

beforeEach(() => {
  resetConsoleStore();
  installFakeBackend();
  // Media files are read only to be played; the cards here never need their bytes.
  vi.stubGlobal('fetch', () => new Promise(() => {}));
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function mount(item: DisplayItem | null, local: boolean) {
  const view = render(<PreviewCard item={item} empty="Stage is empty" isLocalPreview={local} />);
  await act(flush);
  return view;
}

describe('preview card, remote transport', () => {
  it('sends each control as the message the projector acts on', async () => {
    await mount(video('a'), false);
    act(() => bridge.deliver('media-state', report()));
    fireEvent.click(button('Play / Pause'));
    fireEvent.click(button('Forward 10s'));
    fireEvent.click(button('Restart'));
    fireEvent.click(button('Mute / Unmute'));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '0.3' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Playback speed' }), { target: { value: '1.5' } });
    fireEvent.change(screen.getByRole('slider', { name: 'Seek' }), { target: { value: '42' } });
    await act(flush);
    expect(controls()).toEqual([
      { action: 'video-play-pause' },
      { action: 'video-seek', currentTime: 100 },
      { action: 'video-restart' },
      { action: 'video-mute-toggle' },
      { action: 'video-volume', volume: 0.3 },
      { action: 'video-rate', rate: 1.5 },
      { action: 'video-seek', currentTime: 42 },
    ]);
  });

  it.each([
    ['back 10 s at 4 lands at 0', 4, 100, 'Back 10s', 0],
    ['forward 10 s at 95 of 100 lands at 100', 95, 100, 'Forward 10s', 100],
    ['a skip before the length is known lands at the start', 30, 0, 'Forward 10s', 0],
  ])('%s', async (_name, position, duration, control, target) => {
    await mount(video('a'), false);
    act(() => bridge.deliver('media-state', report({ currentTime: position, duration })));
    fireEvent.click(button(control));
    await act(flush);
    expect(controls()).toEqual([{ action: 'video-seek', currentTime: target }]);
  });

  it('follows the reports: pause symbol while playing, muted symbol at volume 0, times', async () => {
    await mount(video('a'), false);
    const seek = screen.getByRole('slider', { name: 'Seek' }) as HTMLInputElement;
    expect(seek.max).toBe('100');
    act(() => bridge.deliver('media-state', report({ currentTime: 12, duration: 60, volume: 0 })));
    expect([seek.value, seek.max]).toEqual(['12', '60']);
    // The start-up message of a window carries nothing and changes nothing.
    act(() => bridge.deliver('media-state', null));
    expect(seek.value).toBe('12');
    const icon = (name: string) => button(name).querySelector('path')?.getAttribute('d');
    expect(icon('Play / Pause')).toContain('M7 5h4');
    expect(icon('Mute / Unmute')).toContain('M16 9l5 6');
  });

  it('starts over for a new item', async () => {
    const view = await mount(video('a'), false);
    act(() => bridge.deliver('media-state', report({ currentTime: 50, volume: 0.2 })));
    view.rerender(<PreviewCard item={video('b')} empty="Stage is empty" />);
    await act(flush);
    const seek = screen.getByRole('slider', { name: 'Seek' }) as HTMLInputElement;
    const volume = screen.getByRole('slider', { name: 'Volume' }) as HTMLInputElement;
    const speed = screen.getByRole('combobox', { name: 'Playback speed' }) as HTMLSelectElement;
    expect([seek.value, seek.max, volume.value, speed.value]).toEqual(['0', '100', '1', '1']);
  });
});

describe('preview card, local transport', () => {
  it('acts on its own element and never messages the projector', async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    await mount(video('a', { playback_rate: 1.25, volume: 0.5 }), true);
    const element = screen.getByTestId('card-video') as HTMLVideoElement;
    // The element starts muted, at the item's speed and volume.
    expect([element.muted, element.playbackRate, element.volume]).toEqual([true, 1.25, 0.5]);
    Object.defineProperty(element, 'duration', { configurable: true, value: 30 });
    fireEvent(element, new Event('durationchange'));
    element.currentTime = 25;
    fireEvent.click(button('Forward 10s'));
    expect(element.currentTime).toBe(30);
    fireEvent(element, new Event('timeupdate'));
    fireEvent.click(button('Play / Pause'));
    expect(play).toHaveBeenCalledTimes(1);
    fireEvent.click(button('Mute / Unmute'));
    expect(element.muted).toBe(false);
    fireEvent.change(screen.getByRole('combobox', { name: 'Playback speed' }), { target: { value: '2' } });
    expect(element.playbackRate).toBe(2);
    // Reports of the projector do not move a local card.
    act(() => bridge.deliver('media-state', report({ currentTime: 3 })));
    expect((screen.getByRole('slider', { name: 'Seek' }) as HTMLInputElement).value).toBe('30');
    await act(flush);
    expect(controls()).toEqual([]);
  });

  it('shows the full bar with the name for a video, no transport for an image', async () => {
    const view = await mount(video('a'), true);
    expect(screen.getByRole('group', { name: 'Media transport' }).textContent).toContain('Clip a');
    view.rerender(
      <PreviewCard
        item={{ type: 'Media', data: mediaItem({ id: 'p', name: 'Photo', path: 'p.png', media_type: 'Image' }) }}
        empty="Stage is empty"
        isLocalPreview
      />,
    );
    expect(screen.queryByRole('group', { name: 'Media transport' })).toBeNull();
    expect(screen.getByText('Photo')).toBeTruthy();
  });
});

describe('preview card content', () => {
  it('shows the empty text without an item', async () => {
    await mount(null, true);
    expect(screen.getByText('Stage is empty')).toBeTruthy();
  });

  it.each([
    [300, '05:00'],
    [65, '01:05'],
    [0, '00:00'],
  ])('a countdown of %s seconds reads %s', (seconds, text) => {
    expect(countdownText(seconds)).toBe(text);
  });

  it('draws a countdown timer under its type', async () => {
    await mount(
      { type: 'Timer', data: { timer_type: 'countdown', duration_secs: 300, label: 'Walk-in', started_at: null } },
      true,
    );
    expect(screen.getByText('05:00')).toBeTruthy();
    expect(screen.getByText('Walk-in')).toBeTruthy();
  });
});
