import { describe, expect, it } from 'vitest';
import type { DisplayItem, ScheduleEntry, Song } from './backend';
import { songDisplayItem } from '../songs/songFunctions';
import { itemKey, itemLabel, newUuid, songPageNavigation, stepsThroughSong } from './items';
import { resolveAssetUrl, toLibraryRelativePath } from './paths';
import { consoleStore } from './consoleStore';
import { MAX_SCHEDULE_HISTORY } from '../workspaces/schedule/slice';

// Items as stored or sent by other windows: partial, or of kinds the core does not list.
const loose = (item: { type: string; data: Record<string, unknown> }) => item as unknown as DisplayItem;

describe('item kinds', () => {
  it.each([
    {
      item: { type: 'Verse', data: { book: 'John', chapter: 3, verse: 16, verse_end: 18, text: 'For God so loved' } },
      label: 'John 3:16-18',
    },
    {
      item: { type: 'CustomSlide', data: { presentation_id: 'p', presentation_name: 'Welcome', slide_index: 2 } },
      label: 'Welcome – Slide 3',
    },
    { item: { type: 'Camera', data: { deviceId: 'phone-camera-1' } }, label: 'Phone Camera' },
    { item: { type: 'Camera', data: { deviceId: 'abcdef123456' } }, label: 'Camera Feed: abcdef12...' },
    { item: { type: 'Other', data: { name: 'Thing' } }, label: 'Thing' },
    { item: { type: 'Other', data: {} }, label: 'Item' },
  ])('label of $item.type: $label', ({ item, label }) => {
    expect(itemLabel(loose(item))).toBe(label);
  });

  it('keys', () => {
    expect(itemKey(null)).toBe('empty');
    expect(itemKey(loose({ type: 'Nope', data: {} }))).toBe('unknown');
    expect(itemKey(loose({ type: 'Timer', data: { timer_type: 'countdown' } }))).toBe('timer-countdown-idle');
  });

  it('only songs, and scenes led by a song, step on the console; the back end steps the rest', () => {
    const song = loose({ type: 'Song', data: { song_id: 'h', slide_index: 0 } });
    const slide = loose({ type: 'CustomSlide', data: { presentation_id: 'p', slide_index: 0 } });
    const scene = (...zones: { item: DisplayItem; source: string }[]) =>
      loose({
        type: 'SceneComposition',
        data: {
          scene_id: 's',
          name: 'S',
          zones: zones.map((zone, index) => ({ id: `z${index}`, item: zone.item, source: { type: zone.source } })),
        },
      });
    expect(stepsThroughSong(song)).toBe(true);
    expect(stepsThroughSong(slide)).toBe(false);
    expect(stepsThroughSong(null)).toBe(false);
    // The first zone fed by a source leads; a zone holding a fixed item never does.
    expect(stepsThroughSong(scene({ item: slide, source: 'item' }, { item: song, source: 'song' }))).toBe(true);
    expect(stepsThroughSong(scene({ item: slide, source: 'slide' }, { item: song, source: 'song' }))).toBe(false);
    expect(songPageNavigation(slide, {})).toBeNull();
  });

  it('steps song pages: a song of My songs or a hymn, in the style of the item', () => {
    const hymn = {
      id: 'h',
      title: 'Hymn',
      author: null,
      sections: [
        { id: 'v', label: 'Verse', lines: ['1', '2', '3', '4', '5', '6', '7'] },
        { id: 'c', label: 'Chorus', lines: ['c'] },
      ],
      arrangement: [],
      arrangement_steps: [{ section_id: 'v' }, { section_id: 'c' }],
    } as unknown as Song;
    const item = songDisplayItem(hymn, 1, 'FullSlide');
    const context = { songs: [], hymns: [hymn] };
    const navigation = songPageNavigation(item, context);
    const page = (entry: DisplayItem | null | undefined) => (entry?.data as { slide_index?: number })?.slide_index;
    expect([page(navigation?.prev), page(navigation?.next), page(navigation?.first), page(navigation?.last)]).toEqual([
      0, 2, 0, 2,
    ]);
    expect((navigation?.next?.data as { lines?: string[] })?.lines).toEqual(['c']);
    const last = songPageNavigation(songDisplayItem(hymn, 2, 'FullSlide'), context);
    expect([last?.next, last?.last]).toEqual([null, null]);
    expect(songPageNavigation(item, {})).toBeNull();
  });

  it('makes version-4 ids', () => {
    expect(newUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('asset paths', () => {
  it.each([
    { path: 'song.png', dir: 'C:\\Data', url: 'C:\\Data\\media\\song.png' },
    { path: 'D:\\pics\\a.png', dir: 'C:\\Data', url: 'D:\\pics\\a.png' },
    { path: 'a.png', dir: '/home/op/data', url: '/home/op/data/media/a.png' },
    { path: '/abs/a.png', dir: '/home/op/data', url: '/abs/a.png' },
    { path: 'a.png', dir: null, url: 'a.png' },
  ])('$path in $dir', ({ path, dir, url }) => {
    expect(resolveAssetUrl(path, dir)).toBe(`asset://localhost/${encodeURIComponent(url)}`);
  });

  it('library-relative paths', () => {
    expect(toLibraryRelativePath('/d/media/x.png', '/d')).toBe('x.png');
    expect(toLibraryRelativePath('/e/x.png', '/d')).toBe('/e/x.png');
    expect(toLibraryRelativePath('/d/media2/a.png', '/d')).toBe('/d/media2/a.png');
    expect(toLibraryRelativePath('C:\\d\\media\\x.png', 'C:\\d')).toBe('x.png');
    expect(toLibraryRelativePath('', '/d')).toBe('');
  });
});

describe('schedule history', () => {
  it('keeps at most 50 past states and undo/redo walk them', () => {
    const entry = (n: number): ScheduleEntry[] => [{ id: `e${n}`, item: loose({ type: 'Verse', data: { verse: n } }) }];
    const store = consoleStore.getState();
    for (let n = 0; n <= MAX_SCHEDULE_HISTORY + 1; n++) consoleStore.getState().pushScheduleState(entry(n));
    expect(consoleStore.getState().pastScheduleStates).toHaveLength(MAX_SCHEDULE_HISTORY);
    expect(consoleStore.getState().pastScheduleStates[0]).toEqual(entry(1));
    store.undoSchedule();
    expect(consoleStore.getState().scheduleEntries).toEqual(entry(MAX_SCHEDULE_HISTORY));
    expect(consoleStore.getState().futureScheduleStates[0]).toEqual(entry(MAX_SCHEDULE_HISTORY + 1));
    store.redoSchedule();
    expect(consoleStore.getState().scheduleEntries).toEqual(entry(MAX_SCHEDULE_HISTORY + 1));
  });
});
