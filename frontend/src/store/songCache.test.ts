import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testTransport } from '../bridge';
import { callsOf, deferred, fail, flush, installFakeBackend } from '../test/fakeBackend';
import { song } from '../test/records';
import { songDisplayItem } from '../songs/songFunctions';
import { consoleStore, resetConsoleStore, seedConsoleStore } from './consoleStore';
import { SONG_CACHE_SIZE } from './librarySlice';
import { fetchSong, hearSongsSync, listingOf } from './songCache';

const grace = song({ id: 'g', title: 'Grace', sections: [{ id: 'v', label: 'Verse 1', lines: ['Amazing grace'] }] });
const zion = song({ id: 'z', title: 'Zion', sections: [{ id: 'v', label: 'Verse 1', lines: ['Come we'] }] });
const hymn = song({ id: 'h', title: 'Hymn', sections: [{ id: 'v', label: 'Verse 1', lines: ['Holy'] }] });
const ids = () => consoleStore.getState().songs.map((found) => found.id);
const cached = () => [...consoleStore.getState().songCache.keys()];

describe('a whole song by id', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    seedConsoleStore({ songs: [grace, zion].map(listingOf) });
    consoleStore.getState().setHymnLibrary([hymn]);
  });

  it('is fetched once and then answered from the cache; callers asking meanwhile share the fetch', async () => {
    const answer = deferred<typeof grace>();
    installFakeBackend({ get_song: () => answer.promise });
    const first = fetchSong('g');
    const second = fetchSong('g');
    answer.resolve(grace);
    expect((await first)?.sections[0].lines).toEqual(['Amazing grace']);
    expect(await second).toBe(await first);
    expect(await fetchSong('g')).toBe(await first);
    expect(callsOf('get_song').map((call) => call.args)).toEqual([{ id: 'g' }]);
    // A hymn is held whole and asks nothing.
    expect((await fetchSong('h'))?.title).toBe('Hymn');
    expect(callsOf('get_song')).toHaveLength(1);
  });

  it('a song gone from the library leaves the list and the cache, with no sentence', async () => {
    installFakeBackend({ get_song: null });
    expect(await fetchSong('g')).toBeNull();
    expect(ids()).toEqual(['z']);
    expect(cached()).toEqual([]);
    expect(consoleStore.getState().backendError).toBeNull();
  });

  it('a failed fetch says why as a sentence and keeps the list', async () => {
    installFakeBackend({ get_song: fail('database is locked') });
    expect(await fetchSong('g')).toBeNull();
    expect(consoleStore.getState().backendError).toBe('Song failed to load: database is locked');
    expect(ids()).toEqual(['g', 'z']);
    // The next ask tries again.
    installFakeBackend({ get_song: grace });
    expect((await fetchSong('g'))?.id).toBe('g');
  });

  it('the cache keeps its bound by dropping the least recently used, never a song on air', async () => {
    installFakeBackend({ get_song: ({ id }) => song({ id, title: id }) });
    await fetchSong('g');
    seedConsoleStore({ liveItem: { type: 'Song', data: songItemData('g') } });
    for (let index = 0; index < SONG_CACHE_SIZE + 5; index++) await fetchSong(`s${index}`);
    expect(cached()).toHaveLength(SONG_CACHE_SIZE);
    expect(cached()).toContain('g');
    expect(cached()).not.toContain('s0');
    expect(cached()).toContain(`s${SONG_CACHE_SIZE + 4}`);
  });

  it('another window’s list replaces this one and its changed songs are fetched anew', async () => {
    installFakeBackend({ get_song: ({ id }) => (id === 'g' ? grace : zion) });
    await fetchSong('g');
    await fetchSong('z');
    hearSongsSync({ songs: [listingOf({ ...grace, title: 'Grace Again' }), listingOf(zion)], changed: ['g'] });
    expect(consoleStore.getState().songs.map((found) => found.title)).toEqual(['Grace Again', 'Zion']);
    expect(cached()).toEqual(['z']);
    await fetchSong('g');
    await flush();
    expect(callsOf('get_song').filter((call) => call.args.id === 'g')).toHaveLength(2);
  });
});

function songItemData(songId: string) {
  return songDisplayItem(song({ id: songId, sections: [{ id: 'v', label: 'Verse 1', lines: ['x'] }] }), 0).data;
}

describe('songs that arrive in one frame', () => {
  const frames: Array<() => void> = [];
  // The store's own clock is the test's: the wait that covers a window drawing no frames
  // passes only when a case lets it, never because a busy machine was slow between two steps.
  const flush = () => vi.advanceTimersByTimeAsync(0);
  beforeEach(() => {
    resetConsoleStore();
    seedConsoleStore({ songs: [grace, zion, hymn].map(listingOf) });
    frames.length = 0;
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => frames.push(callback));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    // A wait a case left armed ends here, so the next case starts with none.
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('are written after a short wait when the window draws no frames', async () => {
    const answers = new Map([grace, zion].map((whole) => [whole.id, deferred<typeof grace>()]));
    installFakeBackend({ get_song: ({ id }) => answers.get(id)!.promise });
    const writes: number[] = [];
    const stop = consoleStore.subscribe((state, before) => {
      if (state.songCache !== before.songCache) writes.push(state.songCache.size);
    });
    const fetched = ['g', 'z'].map((id) => fetchSong(id));
    answers.get('g')!.resolve(grace);
    await vi.advanceTimersByTimeAsync(49);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual([1]);
    answers.get('z')!.resolve(zion);
    await flush();
    expect(writes).toEqual([1, 2]);
    expect((await Promise.all(fetched)).map((whole) => whole?.title)).toEqual(['Grace', 'Zion']);
    stop();
  });

  it('are written to the store in one update when the last arrives, or at the next frame', async () => {
    const answers = new Map([grace, zion, hymn].map((whole) => [whole.id, deferred<typeof grace>()]));
    installFakeBackend({ get_song: ({ id }) => answers.get(id)!.promise });
    const writes: number[] = [];
    const stop = consoleStore.subscribe((state, before) => {
      if (state.songCache !== before.songCache) writes.push(state.songCache.size);
    });
    const fetched = ['g', 'z', 'h'].map((id) => fetchSong(id));
    // Each answer comes in a task of its own, as the shell's replies do.
    answers.get('g')!.resolve(grace);
    await flush();
    answers.get('z')!.resolve(zion);
    await flush();
    expect(writes).toEqual([]);
    // The frame comes first: the two arrived are written together.
    frames.shift()!();
    expect(writes).toEqual([2]);
    // The last one, with nothing else on its way, is written at once.
    answers.get('h')!.resolve(hymn);
    await flush();
    expect(writes).toEqual([2, 3]);
    expect((await Promise.all(fetched)).map((whole) => whole?.title)).toEqual(['Grace', 'Zion', 'Hymn']);
    // A batch still waiting when the last arrives is written with it, in one update.
    consoleStore.getState().forgetSongs(['g', 'z', 'h']);
    writes.length = 0;
    const again = new Map([grace, zion].map((whole) => [whole.id, deferred<typeof grace>()]));
    installFakeBackend({ get_song: ({ id }) => again.get(id)!.promise });
    const second = ['g', 'z'].map((id) => fetchSong(id));
    again.get('g')!.resolve(grace);
    await flush();
    again.get('z')!.resolve(zion);
    await flush();
    expect(writes).toEqual([2]);
    expect((await Promise.all(second)).map((whole) => whole?.title)).toEqual(['Grace', 'Zion']);
    stop();
  });
});
