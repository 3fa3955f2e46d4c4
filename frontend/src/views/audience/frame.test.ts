import { describe, expect, it } from 'vitest';
import type { DisplayItem, PresentationSettings } from '../../store/backend';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { cameraBackground, mediaItem, scene, sceneZone, verse as verseRecord } from '../../test/records';
import type { OutputSource } from '../../generated/contract';
import { composeOutputFrame, resolveOutputSource, type FrameConfig } from './frame';
import { audienceTimerText, propClockText, readTimer, stageTimerText, timerColor } from './timeText';

const verse: DisplayItem = { type: 'Verse', data: verseRecord({ text: 'For God' }) };
const staged: DisplayItem = {
  type: 'Media',
  data: mediaItem({ id: 'm', name: 'Clip', path: '/media/clip.mp4', media_type: 'Video' }),
};
const settings = (over: Partial<PresentationSettings> = {}): PresentationSettings => ({ ...DEFAULT_SETTINGS, ...over });
const frameOf = (config: FrameConfig | null, over: Partial<PresentationSettings> = {}) =>
  composeOutputFrame({
    live: verse,
    staged: null,
    settings: settings(over),
    lowerThird: null,
    props: [],
    config,
    scenes: [],
  });

describe('output source and blanking', () => {
  it.each<{ name: string; source: OutputSource; staged: DisplayItem | null; expected: DisplayItem | null }>([
    { name: 'live', source: { type: 'live' }, staged: null, expected: verse },
    { name: 'blank', source: { type: 'blank' }, staged, expected: null },
    { name: 'staged', source: { type: 'staged' }, staged, expected: staged },
    { name: 'staged with nothing staged shows live', source: { type: 'staged' }, staged: null, expected: verse },
    { name: 'scene that was deleted', source: { type: 'scene', scene_id: 'gone' }, staged: null, expected: null },
  ])('$name', ({ source, staged: stagedItem, expected }) => {
    expect(resolveOutputSource(source, verse, stagedItem, [])).toEqual(expected);
  });

  it('a scene with zones becomes a composition', () => {
    const zones = [sceneZone({ id: 'z', item: verse })];
    const scenes = [scene({ id: 's', name: 'Two', layout: { zones } })];
    expect(resolveOutputSource({ type: 'scene', scene_id: 's' }, null, null, scenes)).toEqual({
      type: 'SceneComposition',
      data: { scene_id: 's', name: 'Two', zones },
    });
  });

  it.each([
    { name: 'global blank', config: null, blanked: true, expected: true },
    {
      name: 'per-output false shows content under the global blank',
      config: { presentation: { blanked: false } },
      blanked: true,
      expected: false,
    },
    {
      name: 'per-output true blanks this window only',
      config: { presentation: { blanked: true } },
      blanked: false,
      expected: true,
    },
  ])('$name', ({ config, blanked, expected }) => {
    const frame = frameOf(config, { is_blanked: blanked });
    expect(frame.blanked).toBe(expected);
    expect(frame.item).toEqual(expected ? null : verse);
  });

  it('an unknown theme draws dark, and a camera background needs an item', () => {
    const camera: PresentationSettings['background'] = {
      type: 'Camera',
      value: cameraBackground({ deviceId: 'cam1' }),
    };
    expect(frameOf(null, { theme: 'no-such' }).colors.background).toBe('#000000');
    expect(frameOf(null, { background: camera }).backgrounds.camera).toEqual(camera.value);
    const empty = composeOutputFrame({
      live: null,
      staged: null,
      settings: settings({ background: camera }),
      lowerThird: null,
      props: [],
      config: null,
      scenes: [],
    });
    expect(empty.backgrounds.camera).toBeNull();
  });
});

describe('times', () => {
  const at = (h: number, m: number, s = 0) => new Date(2026, 0, 1, h, m, s);
  it('formats timers for the audience and the stage', () => {
    const now = new Date(2026, 0, 1, 12, 0, 0);
    const countdown = { timer_type: 'countdown', duration_secs: 600, started_at: now.getTime() - 30_000 };
    const reading = readTimer(countdown, now);
    expect(audienceTimerText(reading.seconds)).toBe('09:30');
    expect(stageTimerText(reading.seconds)).toBe('9:30');
    expect(stageTimerText(75 * 60)).toBe('75:00');
    expect(audienceTimerText(3725)).toBe('01:02:05');
  });

  it.each([
    { left: 90, color: '#ffffff' },
    { left: 60, color: '#f59e0b' },
    { left: 0, color: '#ef4444' },
  ])('a countdown with $left s left is $color', ({ left, color }) => {
    const now = new Date(2026, 0, 1, 12, 0, 0);
    const data = { timer_type: 'countdown', duration_secs: 90, started_at: now.getTime() - (90 - left) * 1000 };
    expect(timerColor(data, readTimer(data, now))).toBe(color);
  });

  it('a finished countdown stays at 00:00', () => {
    const now = new Date(2026, 0, 1, 12, 0, 0);
    const data = { timer_type: 'countdown', duration_secs: 90, started_at: now.getTime() - 500_000 };
    expect(audienceTimerText(readTimer(data, now).seconds)).toBe('00:00');
  });

  it.each([
    { pattern: 'hh:mm a', time: at(0, 5), text: '12:05 AM' },
    { pattern: 'HH:mm:ss', time: at(13, 7, 9), text: '13:07:09' },
    { pattern: 'hh:mm a', time: at(12, 0), text: '12:00 PM' },
  ])('clock prop $pattern at $time', ({ pattern, time, text }) => {
    expect(propClockText(pattern, time)).toBe(text);
  });
});
