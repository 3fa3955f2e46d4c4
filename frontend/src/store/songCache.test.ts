import { beforeEach, describe, expect, it } from 'vitest';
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
