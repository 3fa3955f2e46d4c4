import { describe, expect, it } from 'vitest';
import type { DisplayItem, ScheduleEntry, Song } from './backend';
import { songDisplayItem } from '../songs/songFunctions';
import { itemKey, itemLabel, itemNavigation, newUuid } from './items';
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

  it('slide navigation stops at the ends and always offers the first and last slide', () => {
    const slides = [{}, {}, {}];
    const theme = { defaultFontFamily: 'Lora' };
    const at = (index: number) =>
      loose({
        type: 'CustomSlide',
        data: { presentation_id: 'p', presentation_name: 'P', slide_index: index, theme },
      });
    const indexOf = (item: DisplayItem | null | undefined) =>
      (item?.data as { slide_index?: number } | undefined)?.slide_index;
    const first = itemNavigation(at(0), { studioSlides: { p: slides } });
    expect(first?.prev).toBeNull();
    expect(indexOf(first?.first)).toBe(0);
    expect(indexOf(first?.last)).toBe(2);
    expect(indexOf(first?.next)).toBe(1);
    // Built items carry the theme of the item they start from.
    expect((first?.next?.data as { theme?: unknown } | undefined)?.theme).toEqual(theme);
    expect(itemNavigation(at(2), { studioSlides: { p: slides } })?.next).toBeNull();
    expect(itemNavigation(at(1), { studioSlides: {} })).toBeNull();
  });

  it('a split verse steps between its parts, and a scene moves with its leading zone', () => {
    const part = (index: number) =>
      loose({
        type: 'Verse',
        data: { book: 'Esther', chapter: 8, verse: 9, version: 'KJV', text: `p${index}`, split_index: index },
      });
    const verseSplits = new Map([['Esther-8-9-KJV-200', [0, 1, 2].map((index) => part(index).data as never)]]);
    const context = { studioSlides: { p: [{}, {}] }, verseSplits, verseSplitThreshold: 200 };
    const textOf = (item: DisplayItem | null | undefined) => (item?.data as { text?: string } | undefined)?.text;
    expect(textOf(itemNavigation(part(1), context)?.prev)).toBe('p0');
    expect(textOf(itemNavigation(part(1), context)?.next)).toBe('p2');
    expect(itemNavigation(part(2), context)?.next).toBeNull();
    // The keys pass no splits: a live part has no navigation there.
    expect(itemNavigation(part(1), { studioSlides: {} })).toBeNull();
    const slide = loose({
      type: 'CustomSlide',
      data: { presentation_id: 'p', presentation_name: 'P', slide_index: 0 },
    });
    const scene = (source: string) =>
      loose({
        type: 'SceneComposition',
        data: { scene_id: 's', name: 'S', zones: [{ id: 'z', item: slide, source: { type: source } }] },
      });
    expect((itemNavigation(scene('slide'), context)?.next?.data as { slide_index?: number })?.slide_index).toBe(1);
    expect(itemNavigation(scene('item'), context)).toBeNull();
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
    const context = { studioSlides: {}, songs: [], hymns: [hymn] };
    const navigation = itemNavigation(item, context);
    const page = (entry: DisplayItem | null | undefined) => (entry?.data as { slide_index?: number })?.slide_index;
    expect([page(navigation?.prev), page(navigation?.next), page(navigation?.first), page(navigation?.last)]).toEqual([
      0, 2, 0, 2,
    ]);
    expect((navigation?.next?.data as { lines?: string[] })?.lines).toEqual(['c']);
    const last = itemNavigation(songDisplayItem(hymn, 2, 'FullSlide'), context);
    expect([last?.next, last?.last]).toEqual([null, null]);
    expect(itemNavigation(item, { studioSlides: {} })).toBeNull();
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
