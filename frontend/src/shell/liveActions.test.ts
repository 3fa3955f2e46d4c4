import { runAction } from './actions';
import { beforeEach, describe, expect, it } from 'vitest';
import type { DisplayItem, Verse } from '../store/backend';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { TAKE_WITHOUT_RULES, callsOf, deferred, fail, installFakeBackend } from '../test/fakeBackend';
import { mediaItem, song, verseOf } from '../test/records';
import { songDisplayItem } from '../songs/songFunctions';
import {
  addToSchedule,
  addToService,
  clearAll,
  clearLive,
  clearStaged,
  goLive,
  removeScheduleEntry,
  resetLiveActions,
  sendLive,
  serviceNotFound,
  stageItem,
  verseSplits,
} from './liveActions';

const whole = (n: number, text = `verse ${n}`): Verse => ({ book: 'John', chapter: 3, verse: n, version: 'KJV', text });
const item = (data: Verse): DisplayItem => ({ type: 'Verse', data });
/** The first page of a song of `pages` pages. */
const songPage = (pages: number): DisplayItem => {
  const page = songDisplayItem(
    song({ title: 'Abide With Me', sections: [{ id: 'v1', label: 'Verse 1', lines: ['a'] }] }),
    0,
    'FullSlide',
    2,
  );
  return { ...page, data: { ...page.data, total_slides: pages } } as DisplayItem;
};
const parts = (n: number, count: number): Verse[] =>
  Array.from({ length: count }, (_, i) => ({ ...whole(n), text: `part ${i}`, split_index: i, total_splits: count }));

function useSettings(threshold: number, autoSplit = true) {
  seedConsoleStore((state) => ({
    settings: { ...state.settings, auto_split_verses: autoSplit, verse_split_threshold: threshold },
  }));
}

beforeEach(() => {
  resetLiveActions();
  installFakeBackend({ stage_item: null, clear_all: null, output_bus_clear: null });
  useSettings(200);
});

describe('verse splitting', () => {
  it('splits a whole verse once per threshold and never splits a part or a range again', async () => {
    installFakeBackend({ split_verse: (args: { verse: { verse: number } }) => parts(args.verse.verse, 3) });
    await stageItem(item(whole(16)));
    await stageItem(item(whole(16)));
    expect(callsOf('split_verse')).toHaveLength(1);
    expect(verseOf(consoleStore.getState().stagedItem).split_index).toBe(0);
    useSettings(150);
    await stageItem(item(whole(16)));
    expect(callsOf('split_verse')).toHaveLength(2);
    await stageItem(item(parts(17, 2)[1]));
    await stageItem(item({ ...whole(18), verse_end: 19 }));
    useSettings(150, false);
    await stageItem(item(whole(20)));
    expect(callsOf('split_verse')).toHaveLength(2);
  });

  it('keeps 64 verses and drops the first split when a 65th arrives', async () => {
    installFakeBackend({ split_verse: (args: { verse: { verse: number } }) => parts(args.verse.verse, 2) });
    for (let n = 1; n <= 65; n++) await stageItem(item(whole(n)));
    expect(verseSplits.size).toBe(64);
    expect(verseSplits.has('John-3-1-KJV-200')).toBe(false);
    expect(verseSplits.has('John-3-65-KJV-200')).toBe(true);
  });

  it('a stage call overtaken while splitting stages nothing and reports nothing', async () => {
    const split = deferred<Verse[]>();
    installFakeBackend({ split_verse: () => split.promise, stage_item: null });
    const first = stageItem(item(whole(1)));
    const second = stageItem({
      type: 'Media',
      data: mediaItem({ id: 'm', name: 'Clip', path: '/media/clip.mp4', media_type: 'Video' }),
    });
    expect(await second).toBe(true);
    split.resolve(parts(1, 2));
    expect(await first).toBe(false);
    expect(callsOf('stage_item').map((call) => (call.args.item as DisplayItem).type)).toEqual(['Media']);
    expect(consoleStore.getState().busyActions).not.toContain('stage');
  });

  it('a failed split reports and stages nothing', async () => {
    installFakeBackend({ split_verse: fail('Bible closed') });
    expect(await stageItem(item(whole(1)))).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Failed to split verse: Bible closed');
    expect(callsOf('stage_item')).toHaveLength(0);
  });
});

describe('taking live', () => {
  const song: DisplayItem = {
    type: 'Song',
    data: {
      song_id: 'grace',
      title: 'Grace',
      author: null,
      section_label: 'Verse 1',
      section_id: null,
      lines: ['Amazing grace', 'How sweet'],
      slide_index: 0,
      total_slides: 2,
      line_start: 0,
      style: 'LowerThird',
      font: null,
      font_size: null,
      font_weight: null,
      color: null,
      background: null,
      lt_template_id: null,
    },
  };

  it('send live is one take; the console keeps what it answered and records the whole verse once', async () => {
    const [first, second] = parts(16, 2);
    installFakeBackend({
      take: () => ({ ...TAKE_WITHOUT_RULES, live: item(first), stagedNext: item(second), liveSplits: [first, second] }),
    });
    await sendLive(item(whole(16)));
    await sendLive(item(whole(16)));
    const state = consoleStore.getState();
    expect(callsOf('take').map((call) => call.args.item)).toEqual([item(whole(16)), item(whole(16))]);
    expect(callsOf('split_verse')).toHaveLength(0);
    expect(verseOf(state.liveItem).split_index).toBe(0);
    expect(verseOf(state.stagedItem).split_index).toBe(1);
    // The arrows walk the parts the take cut.
    expect(verseSplits.get('John-3-16-KJV-200')).toEqual([first, second]);
    expect(state.recentItems.bible.map((recent) => verseOf(recent).text)).toEqual(['verse 16']);
  });

  it.each([
    { name: 'a song page carries the panel template and shows the lyric panel', sent: song, lyrics: true },
    { name: 'a verse carries no template and leaves the panel', sent: item(whole(3)), lyrics: false },
  ])('$name', async ({ sent, lyrics }) => {
    seedConsoleStore({ ltLinesPerDisplay: 2, ltVisible: false });
    installFakeBackend({
      take: ({ item: taken }) => ({
        ...TAKE_WITHOUT_RULES,
        live: taken ?? sent,
        lyricLowerThird: lyrics
          ? { kind: 'Lyrics', data: { line1: 'Amazing grace', line2: 'How sweet', section_label: null } }
          : null,
      }),
    });
    expect(await sendLive(sent)).toBe(true);
    const args = callsOf('take')[0].args;
    expect(args.lyricLines).toBe(2);
    expect(args.ltTemplate != null).toBe(lyrics);
    const state = consoleStore.getState();
    expect(state.ltVisible).toBe(lyrics);
    if (lyrics) expect(state.ltSongId).toBe('grace');
  });

  it('go live takes the staged item; nothing staged and a failed rule are said', async () => {
    installFakeBackend({ take: null });
    expect(await goLive()).toBe(false);
    expect(callsOf('take').map((call) => call.args.item)).toEqual([null]);
    expect(consoleStore.getState().backendError).toBe('Nothing staged to go live');

    installFakeBackend({ take: () => ({ ...TAKE_WITHOUT_RULES, live: item(whole(4)), warning: 'disk full' }) });
    expect(await goLive()).toBe(true);
    expect(verseOf(consoleStore.getState().liveItem).verse).toBe(4);
    expect(consoleStore.getState().backendError).toBe('Failed to save settings: disk full');
  });

  it('a failed send puts the staged item back and says why', async () => {
    const before = item(whole(3));
    seedConsoleStore({ stagedItem: before });
    installFakeBackend({ take: fail('No output is open.') });
    expect(await sendLive(item(whole(4)))).toBe(false);
    expect(consoleStore.getState().stagedItem).toEqual(before);
    expect(consoleStore.getState().backendError).toBe('Failed to send live: No output is open.');
  });

  it('a failed stage puts the previous staged item back', async () => {
    const before = item(whole(3));
    seedConsoleStore({ stagedItem: before });
    installFakeBackend({ split_verse: (args) => [args.verse], stage_item: fail('Busy') });
    expect(await stageItem(item(whole(4)))).toBe(false);
    expect(consoleStore.getState().stagedItem).toEqual(before);
    expect(consoleStore.getState().backendError).toBe('Failed to stage item: Busy');
  });

  it('go live on a bus with nothing staged says so', async () => {
    installFakeBackend({ output_bus_commit_staged: null });
    seedConsoleStore({ selectedOutputBusId: 'aux-overflow' });
    expect(await goLive()).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Nothing staged to take live on this output');
  });
});

describe('the output an action reaches', () => {
  it.each([
    { name: 'stage', run: () => stageItem(item(whole(1))), primary: 'stage_item', bus: 'output_bus_stage_item' },
    { name: 'take', run: () => goLive(), primary: 'take', bus: 'output_bus_commit_staged' },
    { name: 'send', run: () => sendLive(item(whole(1))), primary: 'take', bus: 'output_bus_send_live_item' },
    { name: 'clear staged', run: () => clearStaged(), primary: 'clear_staged', bus: 'output_bus_clear_staged' },
    { name: 'clear live', run: () => clearLive(), primary: 'clear_live', bus: 'output_bus_clear_live' },
    { name: 'clear all', run: () => clearAll(), primary: 'clear_all', bus: 'output_bus_clear' },
  ])('$name goes to the chosen output only', async ({ run, primary, bus }) => {
    installFakeBackend({
      stage_item: null,
      clear_staged: null,
      clear_live: null,
      clear_all: null,
      output_bus_stage_item: null,
      output_bus_commit_staged: null,
      output_bus_send_live_item: (args) => args.item,
      output_bus_clear_staged: null,
      output_bus_clear_live: null,
      output_bus_clear: null,
    });
    await run();
    expect([callsOf(primary).length, callsOf(bus).length]).toEqual([1, 0]);
    seedConsoleStore({ selectedOutputBusId: 'aux-overflow' });
    await run();
    expect([callsOf(primary).length, callsOf(bus).length]).toEqual([1, 1]);
    expect(callsOf(bus)[0].args.busId).toBe('aux-overflow');
  });
});

describe('clear all', () => {
  it('clears the primary output only while the primary is chosen; on a bus it clears that bus', async () => {
    const live = item(whole(1));
    seedConsoleStore({
      liveItem: live,
      selectedOutputBusId: 'aux-overflow',
      outputBusItems: { 'aux-overflow': { liveItem: item(whole(2)), stagedItem: null } },
    });
    await clearAll();
    expect(callsOf('clear_all')).toHaveLength(0);
    expect(callsOf('output_bus_clear').map((call) => call.args.busId)).toEqual(['aux-overflow']);
    expect(consoleStore.getState().liveItem).toEqual(live);
    expect(consoleStore.getState().outputBusItems['aux-overflow'].liveItem).toBeNull();

    seedConsoleStore({ selectedOutputBusId: 'primary' });
    await clearAll();
    expect(callsOf('clear_all')).toHaveLength(1);
    expect(consoleStore.getState().liveItem).toBeNull();
  });

  // A rehearsal walks the plan; after Clear all the first Arrow Down opens the service at its first entry.
  it.each([
    { name: 'returns the plan to its start', fails: false, next: 1 },
    { name: 'that fails leaves the plan where it was', fails: true, next: 3 },
  ])('clear all $name', async ({ fails, next }) => {
    seedConsoleStore({
      scheduleEntries: [1, 2, 3].map((n) => ({ id: `e${n}`, item: item(whole(n)) })),
    });
    await runAction('scheduleNext', 'key');
    await runAction('scheduleNext', 'key');
    expect(consoleStore.getState().activeScheduleIdx).toBe(1);
    if (fails) installFakeBackend({ clear_all: fail('output busy') });
    await clearAll();
    await runAction('scheduleNext', 'key');
    expect(verseOf(consoleStore.getState().liveItem).verse).toBe(next);
  });
});

describe('add to service', () => {
  const stored = { id: 's1', name: 'Evening', items: [{ id: 'old', item: item(whole(1)) }] };
  it.each([
    { name: 'a stored service gains the entry', load: () => stored, saved: ['old', 'new'], ok: true },
    { name: 'an unknown id makes a new service', load: fail(serviceNotFound('s1')), saved: ['new'], ok: true },
    { name: 'a passing load error saves nothing', load: fail('database is locked'), saved: null, ok: false },
  ])('$name', async ({ load, saved, ok }) => {
    installFakeBackend({ load_service: load, save_service: null, list_services: [] });
    expect(await addToService(item(whole(5)), 's1')).toBe(ok);
    const saves = callsOf('save_service').map((call) =>
      (call.args.schedule as { items: Array<{ id: string }> }).items.map((entry) =>
        entry.id === 'old' ? 'old' : 'new',
      ),
    );
    expect(saves).toEqual(saved ? [saved] : []);
    if (!ok) expect(consoleStore.getState().backendError).toBe('Add to service failed: database is locked');
  });
});

describe('plan actions', () => {
  const entry = (id: string, n: number) => ({ id, item: item(whole(n)) });
  const savedNames = () => callsOf('save_service').map((call) => (call.args.schedule as { name: string }).name);
  const savedIds = () =>
    callsOf('save_service').map((call) =>
      (call.args.schedule as { items: Array<{ id: string }> }).items.map((saved) => saved.id),
    );
  beforeEach(() => {
    seedConsoleStore({
      activeServiceId: 'sun',
      services: [{ id: 'sun', name: '', item_count: 2, updated_at: 0 }],
      scheduleEntries: [entry('a', 1), entry('b', 2)],
      activeScheduleIdx: 1,
      addToServiceOpen: false,
      pendingScheduleItem: null,
      toast: null,
      backendError: null,
    });
  });

  it('removing an entry saves the plan, says so, and forgets an active index past the end', async () => {
    installFakeBackend({ save_service: null, clear_recovery: null });
    expect(await removeScheduleEntry('b')).toBe(true);
    expect(savedIds()).toEqual([['a']]);
    expect(savedNames()).toEqual(['Service']);
    expect(consoleStore.getState().toast).toBe('Service saved');
    expect(consoleStore.getState().activeScheduleIdx).toBeNull();
  });

  it('a failed save says which save failed', async () => {
    installFakeBackend({ save_service: fail('disk full') });
    expect(await removeScheduleEntry('a')).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Save service failed: disk full');
  });

  it('with one service an added item joins the open plan, saved without the save toast', async () => {
    installFakeBackend({ save_service: null, clear_recovery: null });
    await addToSchedule(item(whole(3)));
    expect(savedIds()[0]).toHaveLength(3);
    expect(consoleStore.getState().toast).toBe('Added to plan');
  });

  // The toast is read beside the workspace's own words, so it speaks the operator's language.
  it.each([
    ['en', 'a verse', item(whole(3)), 'Added to plan'],
    ['en', 'a song of one page', songPage(1), 'Added Abide With Me to plan · 1 page'],
    ['en', 'a song of four pages', songPage(4), 'Added Abide With Me to plan · 4 pages'],
    ['es', 'a verse', item(whole(3)), 'Añadido al plan'],
    ['es', 'a song of four pages', songPage(4), 'Se añadió Abide With Me al plan · 4 páginas'],
    ['fr', 'a song of one page', songPage(1), 'Abide With Me ajouté au plan · 1 page'],
  ] as const)('in %s, adding %s says "%s"', async (locale, _what, added, toast) => {
    window.localStorage.setItem('pref_locale', locale);
    installFakeBackend({ save_service: null, clear_recovery: null });
    await addToSchedule(added);
    window.localStorage.removeItem('pref_locale');
    expect(consoleStore.getState().toast).toBe(toast);
  });

  it('with several services the chooser opens and nothing is saved yet', async () => {
    installFakeBackend({ save_service: null });
    seedConsoleStore((state) => ({
      services: [...state.services, { id: 'eve', name: 'Evening', item_count: 0, updated_at: 0 }],
    }));
    await addToSchedule(item(whole(3)), 'scene-1');
    expect(callsOf('save_service')).toHaveLength(0);
    expect(consoleStore.getState()).toMatchObject({
      addToServiceOpen: true,
      pendingScheduleItem: item(whole(3)),
      pendingScheduleSceneId: 'scene-1',
    });
  });
});
