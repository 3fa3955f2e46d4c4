import { describe, expect, it } from 'vitest';
import type { SceneZone } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { cameraBackground, mediaItem, sceneZone, verse } from '../../test/records';
import {
  chooseFollow,
  contentLabel,
  dragRect,
  explainFollow,
  fieldFontSize,
  fieldFraction,
  fitCanvas,
  followMismatch,
  keyRect,
  LAYOUT_PRESETS,
  parseVerseReference,
  pickContent,
  presetZones,
  removeZone,
  restackZone,
  targetIdFor,
  type FollowType,
  type Handle,
  type Rect,
} from './builderLogic';

const camera = (deviceId: string): DisplayItem => ({ type: 'Camera', data: cameraBackground({ deviceId }) });
const media: DisplayItem = {
  type: 'Media',
  data: mediaItem({ id: 'm1', name: 'Sunrise', path: '/m/sunrise.png', media_type: 'Image' }),
};
const song = (songId: string, title: string): DisplayItem => ({
  type: 'Song',
  data: {
    song_id: songId,
    title,
    author: null,
    section_label: 'Verse 1',
    section_id: null,
    lines: ['line'],
    slide_index: 0,
    total_slides: 3,
    line_start: 0,
    style: null,
    font: null,
    font_size: null,
    font_weight: null,
    color: null,
    background: null,
    lt_template_id: null,
  },
});
const slide = (presentationId: string, name: string, index: number): DisplayItem =>
  ({
    type: 'CustomSlide',
    data: {
      presentation_id: presentationId,
      presentation_name: name,
      slide_index: index,
      slide_count: 5,
      elements: [],
    },
  }) as unknown as DisplayItem;
const timer: DisplayItem = {
  type: 'Timer',
  data: { timer_type: 'countdown', duration_secs: null, label: null, started_at: null },
};
const verseItem = (members = {}): DisplayItem => ({ type: 'Verse', data: verse(members) });

const near = (actual: Rect, expected: Rect) => {
  for (const key of ['x', 'y', 'w', 'h'] as const) expect(actual[key], key).toBeCloseTo(expected[key], 10);
};

describe('layout presets', () => {
  it.each([
    ['full', [[0, 0, 1, 1]]],
    [
      'split-50',
      [
        [0, 0, 0.5, 1],
        [0.5, 0, 0.5, 1],
      ],
    ],
    [
      'split-23',
      [
        [0, 0, 2 / 3, 1],
        [2 / 3, 0, 1 / 3, 1],
      ],
    ],
    [
      'pip',
      [
        [0, 0, 1, 1],
        [0.68, 0.62, 0.3, 0.32],
      ],
    ],
    [
      'quad',
      [
        [0, 0, 0.5, 0.5],
        [0.5, 0, 0.5, 0.5],
        [0, 0.5, 0.5, 0.5],
        [0.5, 0.5, 0.5, 0.5],
      ],
    ],
  ])('%s makes its zones in order, stacked 1..n, each an empty cover camera with a new id', (id, rects) => {
    const preset = LAYOUT_PRESETS.find((known) => known.id === id);
    if (!preset) throw new Error(`no preset ${id}`);
    const zones = presetZones(preset);
    expect(zones.map((zone) => [zone.x, zone.y, zone.w, zone.h])).toEqual(rects);
    expect(zones.map((zone) => zone.z)).toEqual(rects.map((_, index) => index + 1));
    for (const zone of zones) {
      expect(zone).toMatchObject({ fit: 'cover', opacity: 1, source: null, target_id: null });
      expect(contentLabel(zone.item)).toBe('Empty');
    }
    expect(new Set(zones.map((zone) => zone.id)).size).toBe(zones.length);
    expect(presetZones(preset)[0].id).not.toBe(zones[0].id);
  });
});

describe('zone geometry', () => {
  const start: Rect = { x: 0.2, y: 0.3, w: 0.4, h: 0.5 };
  it.each<[Handle, number, number, Rect]>([
    ['move', 0.1, -0.1, { x: 0.3, y: 0.2, w: 0.4, h: 0.5 }],
    ['move', -0.5, 0.9, { x: 0.01, y: 1, w: 0.4, h: 0.5 }],
    // x + w may pass the right edge: the renderer clips.
    ['move', 0.7, 0, { x: 0.9, y: 0.3, w: 0.4, h: 0.5 }],
    ['e', 0.1, 0.5, { x: 0.2, y: 0.3, w: 0.5, h: 0.5 }],
    ['s', 0.5, -0.6, { x: 0.2, y: 0.3, w: 0.4, h: 0.01 }],
    ['w', -0.1, 0, { x: 0.1, y: 0.3, w: 0.5, h: 0.5 }],
    // The west edge dragged right past the east edge: width stops at 0.01, x follows the pointer.
    ['w', 0.6, 0, { x: 0.8, y: 0.3, w: 0.01, h: 0.5 }],
    ['n', 0, 0.1, { x: 0.2, y: 0.4, w: 0.4, h: 0.4 }],
    ['n', 0, -0.5, { x: 0.2, y: 0.01, w: 0.4, h: 0.79 }],
    ['se', 0.1, 0.1, { x: 0.2, y: 0.3, w: 0.5, h: 0.6 }],
    ['nw', 0.1, 0.1, { x: 0.3, y: 0.4, w: 0.3, h: 0.4 }],
    ['ne', 0.1, 0.1, { x: 0.2, y: 0.4, w: 0.5, h: 0.4 }],
    ['sw', 0.1, 0.1, { x: 0.3, y: 0.3, w: 0.3, h: 0.6 }],
    ['e', 2, 0, { x: 0.2, y: 0.3, w: 1, h: 0.5 }],
  ])('%s by (%f, %f)', (handle, dx, dy, expected) => {
    near(dragRect(start, handle, dx, dy), expected);
  });

  it.each<[string, boolean, number, Rect | null]>([
    ['ArrowRight', false, 0.01, { x: 0.21, y: 0.3, w: 0.4, h: 0.5 }],
    ['ArrowUp', false, 0.05, { x: 0.2, y: 0.25, w: 0.4, h: 0.5 }],
    ['ArrowLeft', true, 0.01, { x: 0.2, y: 0.3, w: 0.39, h: 0.5 }],
    ['ArrowDown', true, 0.01, { x: 0.2, y: 0.3, w: 0.4, h: 0.51 }],
    ['Enter', false, 0.01, null],
  ])('key %s (resize %s, step %f)', (key, resize, step, expected) => {
    const next = keyRect(start, key, resize, step);
    if (expected === null) expect(next).toBeNull();
    else near(next as Rect, expected);
  });

  it('shrinking by key stops at 0.01 and moving left stops at 0.01', () => {
    near(keyRect({ x: 0.01, y: 0.5, w: 0.01, h: 0.5 }, 'ArrowLeft', true) as Rect, {
      x: 0.01,
      y: 0.5,
      w: 0.01,
      h: 0.5,
    });
    near(keyRect({ x: 0.01, y: 0.5, w: 0.5, h: 0.5 }, 'ArrowLeft', false) as Rect, { x: 0.01, y: 0.5, w: 0.5, h: 0.5 });
  });

  it.each([
    [1048, 2000, 1000, 563],
    [2000, 588, 960, 540],
    [100, 100, 160, 90],
  ])('an area of %i × %i holds a %i × %i canvas', (width, height, canvasWidth, canvasHeight) => {
    expect(fitCanvas(width, height)).toEqual({ width: canvasWidth, height: canvasHeight });
  });

  it.each<[string, 'position' | 'size', number]>([
    ['0', 'position', 0.01],
    ['0', 'size', 0.1],
    ['', 'size', 0.1],
    ['abc', 'position', 0.01],
    ['0.35', 'position', 0.35],
    ['1.7', 'size', 1],
    ['-0.2', 'size', 0.01],
  ])('inspector field %j as %s stores %f', (text, kind, stored) => {
    expect(fieldFraction(text, kind)).toBe(stored);
  });

  it.each<[string, number | null]>([
    ['48', 48],
    ['5', 5],
    ['500', 500],
    ['', null],
    ['0', null],
    ['-3', null],
    ['big', null],
  ])('font size %j stores %j', (text, stored) => {
    expect(fieldFontSize(text)).toBe(stored);
  });
});

describe('stacking', () => {
  const zones = ['a', 'b', 'c'].map((id, index) => sceneZone({ id, item: camera(''), z: index + 1 }));
  const order = (list: SceneZone[]) =>
    [...list]
      .sort((p, q) => p.z - q.z)
      .map((zone) => zone.id)
      .join('');

  it.each<[string, 'backward' | 'forward', string]>([
    ['b', 'forward', 'acb'],
    ['b', 'backward', 'bac'],
    ['a', 'backward', 'abc'],
    ['c', 'forward', 'abc'],
  ])('%s %s gives %s, renumbered 1..n', (id, direction, expected) => {
    const next = restackZone(zones, id, direction);
    expect(order(next)).toBe(expected);
    expect(next.map((zone) => zone.z).sort()).toEqual([1, 2, 3]);
  });

  it('removing a zone renumbers the others in list order', () => {
    const next = removeZone(restackZone(zones, 'a', 'forward'), 'c');
    expect(next.map((zone) => [zone.id, zone.z])).toEqual([
      ['a', 1],
      ['b', 2],
    ]);
  });
});

describe('follow rule', () => {
  it.each<[string, DisplayItem, FollowType | null, string | null]>([
    ['a camera with a device', camera('cam-1'), 'camera', 'cam-1'],
    ['a camera without a device', camera(''), 'camera', null],
    ['a media item', media, 'media', 'm1'],
    ['a song', song('s1', 'Amazing Grace'), 'song', 's1'],
    ['a slide', slide('p1', 'Welcome', 2), 'slide', 'p1'],
    ['a verse', verseItem(), 'verse', null],
    ['a timer', timer, 'timer', null],
    ['a media item under a song rule', media, 'song', null],
    ['a song under a static rule', song('s1', 'Amazing Grace'), null, null],
  ])('%s ties a zone following %s to %j', (_, item, type, target) => {
    expect(targetIdFor(item, type)).toBe(target);
    const zone = chooseFollow(sceneZone({ id: 'z', item, target_id: 'old' }), type);
    expect(zone.source).toEqual(type ? { type } : null);
    expect(zone.target_id).toBe(target);
  });

  it('a song zone with a target explains itself by the title; picking media clears the target and warns', () => {
    const following = chooseFollow(sceneZone({ id: 'z', item: song('s1', 'Amazing Grace') }), 'song');
    expect(explainFollow(following)).toEqual({ kind: 'only', type: 'song', target: 'Amazing Grace' });
    expect(followMismatch(following)).toBe(false);
    const picked = pickContent(following, media);
    expect(picked.target_id).toBeNull();
    expect(explainFollow(picked)).toEqual({ kind: 'any', type: 'song' });
    expect(followMismatch(picked)).toBe(true);
  });

  it('a source of type "item" is static, and a static zone keeps its target when content is picked', () => {
    const zone = sceneZone({ id: 'z', item: media, source: { type: 'item' }, target_id: 'kept' });
    expect(explainFollow(zone)).toEqual({ kind: 'static' });
    expect(followMismatch(zone)).toBe(false);
    expect(pickContent(zone, camera('cam-2')).target_id).toBe('kept');
  });

  it('a camera target reads as this camera', () => {
    const zone = chooseFollow(sceneZone({ id: 'z', item: camera('cam-9') }), 'camera');
    expect(explainFollow(zone)).toEqual({ kind: 'only', type: 'camera', target: { camera: true } });
  });
});

describe('labels and the verse picker', () => {
  it.each<[DisplayItem, string]>([
    [camera(''), 'Empty'],
    [camera('phone-camera-abc'), 'Phone Camera'],
    [camera('usb-1'), 'Camera'],
    [media, 'Sunrise'],
    [verseItem({ verse: 16 }), 'John 3:16'],
    [verseItem({ verse: 16, verse_end: 18 }), 'John 3:16-18'],
    [verseItem({ verse: 16, verse_end: 16 }), 'John 3:16'],
    [slide('p1', 'Welcome', 2), 'Welcome · S3'],
    [timer, 'Timer: countdown'],
    [song('s1', 'Amazing Grace'), 'Amazing Grace'],
    [{ type: 'SceneComposition', data: { scene_id: 's', name: 'n', zones: [] } }, 'Content'],
  ])('%j reads %s', (item, label) => {
    expect(contentLabel(item)).toBe(label);
  });

  it.each([
    ['John 3 16', { book: 'John', chapter: 3, verse: 16 }],
    ['  1 John 4   8 ', { book: '1 John', chapter: 4, verse: 8 }],
    ['Song of Solomon 2 4', { book: 'Song of Solomon', chapter: 2, verse: 4 }],
    ['John 3:16', null],
    ['Génesis 1 1', null],
    ['John 3', null],
    ['', null],
  ])('%j reads as %j', (text, expected) => {
    expect(parseVerseReference(text)).toEqual(expected);
  });
});
