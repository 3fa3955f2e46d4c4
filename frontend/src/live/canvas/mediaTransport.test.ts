import { describe, expect, it } from 'vitest';
import type { DisplayItem } from '../../store/backend';
import { mediaItem } from '../../test/records';
import {
  INITIAL_TRANSPORT,
  applyMediaState,
  formatTime,
  readMediaState,
  seekMax,
  showsMuted,
  skipTarget,
  transportLayout,
  type TransportState,
} from './mediaTransport';

const media = (media_type: 'Image' | 'Video' | 'Audio'): DisplayItem => ({
  type: 'Media',
  data: mediaItem({ id: 'm', name: 'Clip', path: 'clip.webm', media_type }),
});

describe('media transport', () => {
  it.each([
    // position, duration, delta, expected
    [95, 100, 10, 100],
    [4, 100, -10, 0],
    [50, 100, 10, 60],
    [50, 100, -10, 40],
    [3, 0, 10, 0], // before the length is known the range is 0 to 0
    [Number.NaN, 100, 10, 10],
    [20, Number.POSITIVE_INFINITY, 10, 0],
  ])('a skip from %s in %s by %s lands at %s', (position, duration, delta, expected) => {
    expect(skipTarget(position, duration, delta)).toBe(expected);
  });

  it.each([
    [0, '0:00'],
    [9.9, '0:09'],
    [60, '1:00'],
    [125.4, '2:05'],
    [3600, '60:00'],
    [-1, '0:00'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });

  it.each([
    [0, 100],
    [Number.NaN, 100],
    [42.5, 42.5],
  ])('the seek slider for duration %s ends at %s', (duration, max) => {
    expect(seekMax(duration)).toBe(max);
  });

  it.each([
    [true, 1, true],
    [false, 0, true],
    [false, 0.4, false],
  ])('muted %s at volume %s shows the muted symbol: %s', (muted, volume, shown) => {
    expect(showsMuted({ muted, volume })).toBe(shown);
  });

  it.each([
    ['Video', true, 'full'],
    ['Video', false, 'compact'],
    ['Audio', false, 'compact'],
    ['Audio', true, 'player'],
    ['Image', false, 'none'],
  ] as const)('a %s item in local mode %s gets the %s transport', (kind, local, layout) => {
    expect(transportLayout(media(kind), local)).toBe(layout);
  });

  it('has no transport for other items or none', () => {
    expect(transportLayout(null, false)).toBe('none');
    expect(transportLayout({ type: 'Timer', data: { timer_type: 'countdown' } } as DisplayItem, false)).toBe('none');
  });

  it('a report sets what the element says, keeps a known length over 0 and the card speed', () => {
    const before: TransportState = { ...INITIAL_TRANSPORT, duration: 80, speed: 1.5 };
    const message = { playing: true, currentTime: 12, duration: 0, volume: 0.5, muted: false, rate: 2 };
    expect(applyMediaState(before, message)).toEqual({
      playing: true,
      muted: false,
      position: 12,
      duration: 80,
      volume: 0.5,
      speed: 1.5,
    });
    expect(applyMediaState(before, { ...message, duration: 100 }).duration).toBe(100);
  });

  it.each([
    ['the start-up message', null],
    ['a text', 'playing'],
    ['a report without muting', { playing: true, currentTime: 1, volume: 1 }],
    ['a position that is not a number', { playing: true, muted: false, currentTime: '1', volume: 1 }],
  ])('reads nothing from %s', (_name, payload) => {
    expect(readMediaState(payload)).toBeNull();
  });

  it('reads a length that is not finite as 0', () => {
    const report = { playing: false, currentTime: 3, duration: null, volume: 1, muted: true, rate: 1 };
    expect(readMediaState(report)).toEqual({ ...report, duration: 0 });
  });
});
