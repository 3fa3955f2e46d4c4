import { afterEach, describe, expect, it, onTestFinished } from 'vitest';
import { bridge } from '../bridge';
import type { PresentationSnapshot, ScheduleEntry, Song, StartupStatus } from '../generated/contract';
import {
  callsOf,
  deferred,
  fail,
  fakeServiceStore,
  flush,
  installFakeBackend,
  type FakeAnswers,
} from '../test/fakeBackend';
import { mediaItem, presentationSnapshot, propItem, schedule, startupStatus, storedJson } from '../test/records';
import type { DisplayItem } from './backend';
import { consoleStore } from './consoleStore';
import { chooseBibleVersion, hydrateWindow, reloadWholeList, type Hydration } from './hydration';
import { hydratedListeners } from '../app/boot';
import { saveWholeList } from './wholeLists';
import { PREF_KEYS } from './prefs';
import type { Schedule } from '../generated/contract';
import { addToSchedule } from '../shell/liveActions';
import { savePlan } from './planSave';
import { resetConsoleStore } from './consoleStore';

const FAST = { statusAttempts: 15, retryDelayMs: 0 };
const verse = (n: number): DisplayItem => ({
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: n, text: `v${n}`, version: 'KJV' },
});

// Every hydration a case started is stopped after it: a case that hydrates twice would
// otherwise leave the first one's listeners on the bridge, and they would apply the events
// of the cases after it to the store.
const started: Hydration[] = [];
afterEach(() => {
  for (const run of started.splice(0)) run.stop();
});

function hydrate(label = 'main') {
  const run = hydrateWindow(label, hydratedListeners(), FAST);
  started.push(run);
  return run;
}

describe('hydration races', () => {
  // Each case delivers "live-item-update" at one moment of the hydration; the
  // snapshot (verse 1) must never win over an event (verse 2) that came after it was asked for.
  it.each([
    { moment: 'while waiting for the back end', when: 'status' },
    { moment: 'while the snapshot loads', when: 'snapshot' },
    { moment: 'after initialisation', when: 'after' },
  ])('an event $moment ends as the live item', async ({ when }) => {
    const status = deferred<StartupStatus>();
    const snapshot = deferred<PresentationSnapshot>();
    installFakeBackend({ get_startup_status: () => status.promise, presentation_snapshot: () => snapshot.promise });
    const run = hydrate();
    const sendEvent = () => bridge.deliver('live-item-update', { detected_item: verse(2) });
    await flush();
    if (when === 'status') sendEvent();
    status.resolve(startupStatus());
    await flush();
    if (when === 'snapshot') sendEvent();
    // Held back: the store does not move while hydration runs.
    expect(consoleStore.getState().liveItem).toBeNull();
    snapshot.resolve(presentationSnapshot({ live: verse(1) }));
    await run.done;
    if (when === 'after') {
      expect(consoleStore.getState().liveItem).toEqual(verse(1));
      sendEvent();
    }
    expect(consoleStore.getState().liveItem).toEqual(verse(2));
    expect(consoleStore.getState().isInitialized).toBe(true);
  });

  it('replays several held events in arrival order', async () => {
    const snapshot = deferred<PresentationSnapshot>();
    installFakeBackend({ presentation_snapshot: () => snapshot.promise });
    const run = hydrate();
    await flush();
    await flush();
    bridge.deliver('item-staged', verse(3));
    bridge.deliver('item-staged', verse(4));
    bridge.deliver('props-update', 'not a list');
    snapshot.resolve(presentationSnapshot({ staged: verse(1), props: [propItem({ id: 'p1' })] }));
    await run.done;
    expect(consoleStore.getState().stagedItem).toEqual(verse(4));
    expect(consoleStore.getState().propItems).toEqual([]);
  });

  it('applies unqueued events at once, even while loading', async () => {
    const snapshot = deferred<PresentationSnapshot>();
    installFakeBackend({ presentation_snapshot: () => snapshot.promise });
    const run = hydrate();
    await flush();
    bridge.deliver('system-log', { level: 'warn', message: 'disk nearly full', timestamp: 5 });
    expect(consoleStore.getState().logs[0].message).toBe('disk nearly full');
    expect(consoleStore.getState().backendError).toBe('disk nearly full');
    snapshot.resolve(presentationSnapshot());
    await run.done;
  });

  it('takes the live item from get_current_item when there is no snapshot', async () => {
    installFakeBackend({ presentation_snapshot: fail('no snapshot yet'), get_current_item: verse(7) });
    await hydrate().done;
    await flush();
    expect(consoleStore.getState().liveItem).toEqual(verse(7));
  });

  it('removes every listener when stopped', async () => {
    installFakeBackend();
    const run = hydrate();
    await run.done;
    run.stop();
    bridge.deliver('item-staged', verse(9));
    expect(consoleStore.getState().stagedItem).toBeNull();
  });
});

describe('waiting for the back end', () => {
  it.each([
    { answersAt: 15, available: true },
    { answersAt: 16, available: false },
  ])('a back end that first answers attempt $answersAt: available $available', async ({ answersAt, available }) => {
    let attempts = 0;
    installFakeBackend({
      get_startup_status: () => {
        attempts += 1;
        if (attempts < answersAt) throw new Error('not yet');
        return startupStatus({ db_ok: false, issues: ['Bible database not found. Please download it in Settings.'] });
      },
    });
    await hydrate().done;
    const state = consoleStore.getState();
    expect(state.isInitialized).toBe(true);
    expect(state.backendAvailable).toBe(available);
    expect(attempts).toBe(15);
    expect(state.startupIssues).toEqual(available ? ['Bible database not found. Please download it in Settings.'] : []);
    expect(callsOf('get_bible_versions')).toHaveLength(available ? 1 : 0);
  });

  it('initialises audience-free: the stage window hydrates like the console', async () => {
    installFakeBackend({ get_app_data_dir: '/home/op/data' });
    await hydrate('stage').done;
    expect(consoleStore.getState().appDataDir).toBe('/home/op/data');
  });
});

describe('applying the loads', () => {
  it('gives bare stored schedule items new entry ids and keeps wrapped ones', async () => {
    installFakeBackend({
      load_schedule: schedule({
        // An item stored bare, without its entry, as an older build wrote it: outside the contract on purpose.
        items: [verse(1) as unknown as ScheduleEntry, { id: 'e2', item: verse(2), scene_id: 's1' }],
      }),
    });
    await hydrate().done;
    const [bare, wrapped] = consoleStore.getState().scheduleEntries;
    expect(bare.item).toEqual(verse(1));
    expect(bare.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(wrapped).toEqual({ id: 'e2', item: verse(2), scene_id: 's1' });
  });

  it.each([
    { name: 'a stored list that is missing starts empty', stored: { bible: [verse(3)] }, bible: [verse(3)] },
    { name: 'a stored list that is no list starts empty', stored: { bible: 'John 3', media: null }, bible: [] },
  ])('recent items: $name', async ({ stored, bible }) => {
    installFakeBackend({ load_workspace: ({ key }) => (key === 'recents' ? storedJson(stored) : null) });
    await hydrate().background;
    expect(consoleStore.getState().recentItems).toEqual({ bible, media: [], presentation: [] });
  });

  it('fills defaults for failed loads and an empty service list', async () => {
    installFakeBackend({ get_hymn_library: fail('hymn table locked'), list_services: [] });
    await hydrate().done;
    const state = consoleStore.getState();
    expect(state.hymnLibrary).toEqual([]);
    expect(state.services).toEqual([expect.objectContaining({ id: 'default', name: 'Sunday Service', item_count: 0 })]);
    expect(state.ltSavedTemplates).toHaveLength(1);
  });
  it('loads the media library from list_media', async () => {
    const item = mediaItem({ id: 'm1', name: 'a.png', path: '/data/media/a.png', media_type: 'Image' });
    installFakeBackend({ list_media: [item] });
    await hydrate().done;
    expect(callsOf('list_media')).toHaveLength(1);
    expect(consoleStore.getState().media).toEqual([item]);
  });

  it('media-probed and media-updated replace the listed item or put a new one first', async () => {
    const first = mediaItem({ id: 'm1', name: 'a.png', path: '/data/media/a.png', media_type: 'Image' });
    const other = mediaItem({ id: 'm2', name: 'b.png', path: '/data/media/b.png', media_type: 'Image' });
    installFakeBackend({ list_media: [first, other] });
    await hydrate().done;
    const probed = { ...first, thumbnail_path: '/data/thumbnails/m1.jpg' };
    bridge.deliver('media-probed', probed);
    const added = mediaItem({ id: 'm3', name: 'c.mp4', path: '/data/media/c.mp4', media_type: 'Video' });
    bridge.deliver('media-updated', added);
    expect(consoleStore.getState().media).toEqual([added, probed, other]);
  });

  it('empty libraries from the core are loaded once each and leave the lists empty without a failure', async () => {
    installFakeBackend();
    await hydrate().done;
    for (const name of ['list_media', 'list_studio_presentations', 'list_songs']) expect(callsOf(name)).toHaveLength(1);
    const state = consoleStore.getState();
    expect(state.media).toEqual([]);
    expect(state.songs).toEqual([]);
    expect(state.studioList).toEqual([]);
    expect(state.backendError).toBeNull();
  });

  it('loads the song list as it comes and the hymns in the current song form; a failed song list is empty', async () => {
    const stored = {
      id: 's1',
      title: 'Zion',
      sections: [{ id: null, label: 'Verse 1', lines: ['a'] }],
      arrangement: [],
    } as unknown as Song;
    const listed = {
      id: 's1',
      title: 'Zion',
      author: null,
      copyright: null,
      ccli: null,
      key: null,
      style: null,
      lt_template_id: null,
    };
    installFakeBackend({ list_songs: [listed], get_hymn_library: [{ ...stored, id: 'h1' }] });
    await hydrate().done;
    const { songs, hymnLibrary } = consoleStore.getState();
    expect(songs).toEqual([listed]);
    expect(hymnLibrary.map((song) => [song.id, song.schema_version, song.arrangement_steps?.length])).toEqual([
      ['h1', 2, 1],
    ]);
    expect(hymnLibrary[0].sections[0].id).toMatch(/^[0-9a-f-]{36}$/);
    installFakeBackend({ list_songs: fail('database is locked') });
    await hydrate().done;
    expect(consoleStore.getState().songs).toEqual([]);
  });

  it('loads the deck list from the core, and a failure gives an empty list', async () => {
    const deck = { id: 'd1', name: 'Harvest', slide_count: 4, version: 2, updated_at: 1765862400 };
    installFakeBackend({ list_studio_presentations: [deck] });
    await hydrate().done;
    expect(callsOf('list_studio_presentations')).toHaveLength(1);
    expect(consoleStore.getState().studioList).toEqual([deck]);
    installFakeBackend({ list_studio_presentations: fail('database is locked') });
    await hydrate().done;
    expect(consoleStore.getState().studioList).toEqual([]);
  });

  it('selects the stored lower-third template, else the first', async () => {
    const templates = [
      { id: 't1', name: 'One' },
      { id: 't2', name: 'Two' },
    ];
    window.localStorage.setItem('activeLtTemplateId', 't2');
    installFakeBackend({ load_lt_templates: templates });
    await hydrate().done;
    expect(consoleStore.getState().ltTemplate.id).toBe('t2');
  });

  it.each([
    { versions: ['KJV', 'WEB'], disabled: [], preferred: 'WEB', chosen: 'WEB' },
    { versions: ['KJV', 'WEB', 'ASV'], disabled: ['KJV'], preferred: 'KJV', chosen: 'WEB' },
    { versions: ['KJV', 'WEB'], disabled: ['KJV', 'WEB'], preferred: 'KJV', chosen: 'KJV' },
    { versions: [], disabled: [], preferred: 'KJV', chosen: '' },
    // A page reloaded after a Bible download keeps the translation it worked in.
    { versions: ['KJV', 'RV1909'], disabled: [], preferred: 'KJV', current: 'RV1909', chosen: 'RV1909' },
    { versions: ['KJV', 'RV1909'], disabled: ['RV1909'], preferred: 'KJV', current: 'RV1909', chosen: 'KJV' },
  ])('Bible version $chosen from $versions without $disabled', ({ versions, disabled, preferred, chosen, ...rest }) => {
    const settings = {
      ...consoleStore.getState().settings,
      disabled_bible_versions: disabled,
      default_bible_version: preferred,
    };
    const current = 'current' in rest ? (rest.current as string) : null;
    expect(chooseBibleVersion(versions, settings, current)).toBe(chosen);
  });
});

describe('the plan opened at start', () => {
  it('a plan added to and saved comes back at the next start', async () => {
    const { answers } = fakeServiceStore();
    installFakeBackend(answers);
    await hydrate().done;
    await addToSchedule(verse(16));
    expect(await savePlan()).toBe(true);
    const before = consoleStore.getState().scheduleEntries;
    expect(before).toHaveLength(1);

    // A restart: a fresh store hydrating against the same saved services.
    for (const run of started.splice(0)) run.stop();
    resetConsoleStore();
    await hydrate().done;
    expect(consoleStore.getState().scheduleEntries).toEqual(before);
    expect(consoleStore.getState().activeServiceId).toBe('default');
  });

  const stored = (id: string, n: number): Schedule =>
    schedule({ id, name: id, items: [{ id: `e${n}`, item: verse(n) }] });
  it.each([
    { name: 'the service open before', remembered: 'evening', services: ['evening', 'morning'], opened: 'evening' },
    {
      name: 'the first saved one when none was open',
      remembered: null,
      services: ['evening', 'morning'],
      opened: 'evening',
    },
    {
      name: 'the first saved one when the open one was deleted',
      remembered: 'gone',
      services: ['morning'],
      opened: 'morning',
    },
  ])('opens $name', async ({ remembered, services, opened }) => {
    if (remembered) window.localStorage.setItem(PREF_KEYS.activeServiceId, remembered);
    const saved = services.map((id, index) => stored(id, index + 1));
    installFakeBackend({
      ...fakeServiceStore(saved).answers,
      load_schedule: schedule({ items: [{ id: 'x', item: verse(9) }] }),
    });
    await hydrate().done;
    const state = consoleStore.getState();
    expect(state.activeServiceId).toBe(opened);
    expect(state.scheduleEntries).toEqual(saved.find((service) => service.id === opened)?.items);
    expect(state.listLoad.schedule).toBe('loaded');
  });

  it('an installation without saved services keeps its older stored plan, and its first save keeps it', async () => {
    const { saved, answers } = fakeServiceStore();
    installFakeBackend({ ...answers, load_schedule: schedule({ items: [{ id: 'old', item: verse(5) }] }) });
    await hydrate().done;
    expect(consoleStore.getState().scheduleEntries).toEqual([{ id: 'old', item: verse(5) }]);
    await savePlan(false);
    expect(saved.get('default')?.items).toEqual([{ id: 'old', item: verse(5) }]);
  });

  it('a saved service that cannot be read is not saved over', async () => {
    window.localStorage.setItem(PREF_KEYS.activeServiceId, 'sun');
    const { answers } = fakeServiceStore([stored('sun', 1)]);
    installFakeBackend({ ...answers, load_service: fail('missing field `items` at line 1 column 20') });
    await hydrate().done;
    expect(consoleStore.getState().listLoad.schedule).toBe('failed');
    expect(await savePlan(false)).toBe(false);
    expect(callsOf('save_service')).toHaveLength(0);
  });
});

describe('whole lists that failed to load', () => {
  it.each([
    { list: 'schedule' as const, load: 'load_service', save: 'save_service', loads: { load_service: schedule() } },
    {
      list: 'ltTemplates' as const,
      load: 'load_lt_templates',
      save: 'save_lt_templates',
      loads: { load_lt_templates: [{ id: 't1', name: 'T' }] },
    },
  ] satisfies Array<{ list: string; load: string; save: string; loads: FakeAnswers }>)(
    '$list: a failed load blocks saves until a reload succeeds',
    async ({ list, load, save, loads }) => {
      installFakeBackend({ [load]: fail('database is locked'), [save]: null });
      await hydrate().done;
      expect(consoleStore.getState().listLoad[list]).toBe('failed');
      expect(consoleStore.getState().listLoadErrors[list]).toBe('database is locked');
      await expect(saveWholeList(list, {} as never)).rejects.toThrow(/did not load/);
      expect(callsOf(save)).toHaveLength(0);

      expect(await reloadWholeList(list)).toBe('database is locked');
      installFakeBackend({ ...loads, [save]: null });
      expect(await reloadWholeList(list)).toBeNull();
      await saveWholeList(list, {} as never);
      expect(callsOf(save)).toHaveLength(1);
    },
  );

  it('props count as loaded when the snapshot carried them', async () => {
    const props = [propItem({ id: 'p' })];
    installFakeBackend({ get_props: fail('busy'), presentation_snapshot: presentationSnapshot({ props }) });
    await hydrate().done;
    expect(consoleStore.getState().listLoad.props).toBe('loaded');
    expect(consoleStore.getState().propItems).toEqual(props);
  });

  it('props block saves when neither load nor snapshot gave them', async () => {
    installFakeBackend({ get_props: fail('busy'), presentation_snapshot: fail('no snapshot yet') });
    await hydrate().done;
    await expect(saveWholeList('props', { props: [] })).rejects.toThrow('The props did not load');
  });
});

describe('window-to-window listeners', () => {
  it('a one-template sync for an unknown id changes nothing; a full list replaces', async () => {
    installFakeBackend({ load_lt_templates: [{ id: 't1', name: 'One' }] });
    await hydrate().done;
    bridge.deliver('lower-third-template-sync', [{ id: 'zz', name: 'Other' }]);
    expect(consoleStore.getState().ltSavedTemplates).toEqual([{ id: 't1', name: 'One' }]);
    bridge.deliver('lower-third-template-sync', [{ id: 't1', name: 'Renamed' }]);
    expect(consoleStore.getState().ltTemplate.name).toBe('Renamed');
    bridge.deliver('lower-third-template-sync', []);
    expect(consoleStore.getState().ltSavedTemplates).toEqual([]);
  });

  it('an output-config change refreshes the buses and keeps a selected bus only while listed', async () => {
    installFakeBackend({
      output_buses_list: [
        { id: 'primary', label: 'Primary', primary: true },
        { id: 'b2', label: 'Lobby', primary: false },
      ],
    });
    await hydrate().done;
    await flush();
    consoleStore.getState().setSelectedOutputBusId('b2');
    expect(consoleStore.getState().selectedOutputBusId).toBe('b2');
    consoleStore.getState().setSelectedOutputBusId('nope');
    expect(consoleStore.getState().selectedOutputBusId).toBe('primary');
  });

  it('operator warnings from any window reach the log and the service issue', async () => {
    installFakeBackend();
    await hydrate().done;
    bridge.deliver('operator-warning', { level: 'warn', message: 'Failed to load scenes: gone', timestamp: 1 });
    expect(consoleStore.getState().backendError).toBe('Failed to load scenes: gone');
    expect(consoleStore.getState().logs[0]).toMatchObject({ level: 'warn', message: 'Failed to load scenes: gone' });
  });

  it('a transcript upload that finally failed is told as a sentence in the chosen language', async () => {
    installFakeBackend();
    await hydrate().done;
    const failure = { sessionId: 's1', startedAt: Date.UTC(2026, 11, 13, 10, 30), message: 'Device is not linked.' };
    const started = new Date(failure.startedAt).toLocaleString('fr', { dateStyle: 'short', timeStyle: 'short' });
    for (const [locale, sentence] of [
      ['en', 'could not be uploaded to the dashboard: Device is not linked.'],
      ['fr', `commencée le ${started} n’a pas pu être envoyée au tableau de bord : Device is not linked.`],
    ]) {
      localStorage.setItem(PREF_KEYS.locale, locale);
      bridge.deliver('ai-scripture-sync-failed', failure);
      const state = consoleStore.getState();
      expect(state.backendError).toContain(sentence);
      expect(state.toast).toBe(state.backendError);
      expect(state.logs[0]).toMatchObject({ level: 'warn', message: state.backendError });
    }
    localStorage.removeItem(PREF_KEYS.locale);
  });
});

describe('Bible navigation', () => {
  it('loads books, chapters and verses, keeping a choice the new list holds', async () => {
    const { startBibleNavigation } = await import('../workspaces/bible/navigation');
    installFakeBackend({
      get_books: ({ version }) => (version === 'WEB' ? ['Genesis', 'John'] : ['John', 'Jude']),
      get_chapters: ({ book }) => (book === 'John' ? [1, 2, 3] : [1]),
      get_verses_count: () => [1, 2, 3, 4],
    });
    await hydrate().done;
    const stop = startBibleNavigation();
    onTestFinished(stop);
    await flush();
    await flush();
    await flush();
    expect(consoleStore.getState()).toMatchObject({
      books: ['John', 'Jude'],
      selectedBook: 'John',
      chapters: [1, 2, 3],
      verses: [1, 2, 3, 4],
    });
    consoleStore.setState({ selectedChapter: 3 });
    consoleStore.setState({ bibleVersion: 'WEB' });
    for (let step = 0; step < 4; step++) await flush();
    expect(consoleStore.getState()).toMatchObject({
      books: ['Genesis', 'John'],
      selectedBook: 'John',
      selectedChapter: 3,
    });
    expect(callsOf('get_verses_count').at(-1)?.args).toEqual({ book: 'John', chapter: 3, version: 'WEB' });
  });
});
