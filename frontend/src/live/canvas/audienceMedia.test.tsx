// The audience window's side of the media transport: it acts on media-control on the
// primary bus only, and reports its live media element every 500 ms.
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import type { DisplayItem } from '../../store/backend';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { mediaItem, presentationSnapshot } from '../../test/records';
import { AudienceWindow } from '../../views/AudienceWindow';

const media = (media_type: 'Video' | 'Audio' | 'Image'): DisplayItem => ({
  type: 'Media',
  data: mediaItem({ id: 'm', name: 'Clip', path: 'clip.webm', media_type }),
});

const mediaStates = () =>
  callsOf('plugin:event|emit')
    .map((call) => call.args as { event: string; payload: unknown })
    .filter((args) => args.event === 'media-state')
    .map((args) => args.payload);

let play: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.stubGlobal('fetch', () => new Promise(() => {}));
  play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function mount(label: string, live: DisplayItem | null) {
  const snapshot = presentationSnapshot({ live });
  installFakeBackend({ presentation_snapshot: snapshot, output_bus_snapshot: snapshot });
  render(<AudienceWindow label={label} />);
  await act(flush);
  await act(flush);
}

const control = (payload: unknown) => act(() => bridge.deliver('media-control', payload));

describe('audience window media', () => {
  it.each([
    ['a seek moves the element', { action: 'video-seek', currentTime: 6 }, 'currentTime', 6],
    ['a seek without a time leaves it', { action: 'video-seek' }, 'currentTime', 0],
    ['mute flips the muting', { action: 'video-mute-toggle' }, 'muted', true],
    ['volume sets the level', { action: 'video-volume', volume: 0.25 }, 'volume', 0.25],
    ['rate sets the speed', { action: 'video-rate', rate: 1.5 }, 'playbackRate', 1.5],
    ['an unknown action does nothing', { action: 'video-explode' }, 'volume', 1],
  ])('on the primary bus %s', async (_name, payload, property, value) => {
    await mount('output', media('Video'));
    control(payload);
    const element = screen.getByTestId('live-video') as HTMLVideoElement;
    expect(element[property as keyof HTMLVideoElement]).toBe(value);
  });

  it('plays a paused element and restarts from the start', async () => {
    await mount('output', media('Video'));
    const element = screen.getByTestId('live-video') as HTMLVideoElement;
    element.currentTime = 4;
    control({ action: 'video-restart' });
    expect(element.currentTime).toBe(0);
    control({ action: 'video-play-pause' });
    expect(play).toHaveBeenCalledTimes(2);
  });

  it('a window of another bus leaves the keyboard’s messages alone', async () => {
    await mount('overflow', media('Video'));
    const element = screen.getByTestId('live-video') as HTMLVideoElement;
    control({ action: 'video-seek', currentTime: 6 });
    control({ action: 'video-play-pause' });
    expect(element.currentTime).toBe(0);
    expect(play).not.toHaveBeenCalled();
  });

  it('says it started with an empty report, then reports its video every 500 ms', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount('output', media('Video'));
    expect(mediaStates()).toEqual([null]);
    const element = screen.getByTestId('live-video') as HTMLVideoElement;
    element.currentTime = 2;
    await act(() => vi.advanceTimersByTimeAsync(500));
    // jsdom's element has no length: a length that is not finite is reported as 0.
    expect(mediaStates()[1]).toEqual({ playing: false, currentTime: 2, duration: 0, volume: 1, muted: false, rate: 1 });
  });

  it('an image on air sends no report', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount('output', media('Image'));
    await act(() => vi.advanceTimersByTimeAsync(1600));
    expect(mediaStates()).toEqual([null]);
  });
});
