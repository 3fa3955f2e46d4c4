// Whole songs by id. The list of My songs carries no lyrics; a part that needs them
// (a card's preview, the runner, the editor, the lyrics lower third, live navigation)
// gets the song here: from the hymns or the store's small cache at once, else fetched
// once with `get_song` and kept. A song that is gone leaves the list; a failure is
// shown as a sentence and the list stays.
import { useEffect, useState } from 'react';
import { emitWindowEvent, invoke, messageOf, type Song, type SongListing } from './backend';
import { consoleStore, useConsoleStore, type ConsoleState } from './consoleStore';
import { songsInUse } from './librarySlice';

/** The whole song this window holds now: a hymn, or a song of the cache; none otherwise. */
export function heldSong(
  state: Pick<ConsoleState, 'songCache' | 'hymnLibrary'>,
  id: string | null | undefined,
): Song | undefined {
  if (!id) return undefined;
  return state.songCache.get(id) ?? state.hymnLibrary.find((hymn) => hymn.id === id);
}

/** Every whole song the window holds: My songs of the cache first, then the hymns. */
export function heldSongs(state: Pick<ConsoleState, 'songCache' | 'hymnLibrary'>): {
  songs: Song[];
  hymns: Song[];
} {
  return { songs: [...state.songCache.values()], hymns: state.hymnLibrary };
}

const fetching = new Map<string, Promise<Song | null>>();

// Songs that arrived and wait for their store update. Each update redraws whatever holds
// a song, so songs asked for together (a filter keystroke asks for a screenful of cards)
// are written together: a song is written at once when no other is still on its way,
// else with the others when the last arrives, or at the next animation frame at the latest.
const arriving = new Map<string, Song>();
let waiters: Array<() => void> = [];
let writeQueued = false;
let frameArmed = false;
/** The longest a song waits when the window draws no frames (hidden or minimised). */
const LONGEST_WAIT_MS = 50;

/** Forgets the songs on their way (tests: each case starts as a window just opened, and a
 *  frame or timer the last case stopped never comes to write them). */
export function forgetSongFetches(): void {
  fetching.clear();
  arriving.clear();
  waiters = [];
  writeQueued = false;
  frameArmed = false;
}

function writeArrived(): void {
  writeQueued = false;
  if (arriving.size === 0) return;
  const songs = [...arriving.values()];
  const done = waiters;
  arriving.clear();
  waiters = [];
  consoleStore.getState().keepSongs(songs);
  for (const resolve of done) resolve();
}

function armFrame(): void {
  if (frameArmed) return;
  frameArmed = true;
  let fired = false;
  const fire = () => {
    if (fired) return;
    fired = true;
    frameArmed = false;
    writeArrived();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(fire);
  setTimeout(fire, LONGEST_WAIT_MS);
}

/** Keeps a song that arrived; resolves once the store holds it. */
function keepArrived(song: Song): Promise<void> {
  arriving.set(song.id, song);
  const written = new Promise<void>((resolve) => waiters.push(resolve));
  // The fetches not yet answered (an answered one stays in `fetching` until it is written).
  const onTheirWay = fetching.size - arriving.size;
  if (onTheirWay > 0) armFrame();
  else if (!writeQueued) {
    writeQueued = true;
    queueMicrotask(writeArrived);
  }
  return written;
}

/** The whole song with this id: held already, else fetched once (callers asking meanwhile
 *  share the answer) and kept. Null when it is gone from the library (it then leaves the
 *  list) or could not be read (the banner says why). */
export function fetchSong(id: string): Promise<Song | null> {
  const held = heldSong(consoleStore.getState(), id);
  if (held) return Promise.resolve(held);
  const running = fetching.get(id);
  if (running) return running;
  const request = invoke('get_song', { id })
    .then(
      (song) => {
        const state = consoleStore.getState();
        if (song === null) {
          state.dropSong(id);
          return null;
        }
        return keepArrived(song).then(() => heldSong(consoleStore.getState(), id) ?? null);
      },
      (error) => {
        consoleStore.getState().setBackendError(`Song failed to load: ${messageOf(error)}`);
        return null;
      },
    )
    .finally(() => fetching.delete(id));
  fetching.set(id, request);
  return request;
}

/** Fetches the songs of the staged and live items and of the lyrics lower third that the
 *  window does not hold, so stepping through them answers at once. */
export function prefetchSongsInUse(state: ConsoleState): void {
  for (const id of songsInUse(state)) {
    if (!heldSong(state, id) && state.songs.some((song) => song.id === id)) void fetchSong(id);
  }
}

/** The whole song with this id for a component: undefined while it is on its way, null
 *  when there is none (no id, gone, or not readable). With `ask` off a song the window
 *  does not hold is not asked for yet (undefined), and is once `ask` turns on. */
export function useWholeSong(id: string | null | undefined, ask = true): Song | null | undefined {
  const held = useConsoleStore((state) => heldSong(state, id));
  const [missing, setMissing] = useState<string | null>(null);
  useEffect(() => {
    if (!id || held || !ask) return;
    let current = true;
    void fetchSong(id).then((song) => {
      if (current && song === null) setMissing(id);
    });
    return () => {
      current = false;
    };
  }, [id, held, ask, setMissing]);
  if (!id) return null;
  if (held) return held;
  return missing === id ? null : undefined;
}

/** What the list shows of a song: the list record the back end answers, made here for a
 *  song this window just stored. */
export function listingOf(song: Song): SongListing {
  return {
    id: song.id,
    title: song.title,
    author: song.author,
    copyright: song.copyright,
    ccli: song.ccli,
    key: song.key,
    style: song.style,
    lt_template_id: song.lt_template_id,
  };
}

/** What "songs-sync" carries between windows: the whole list, and the songs that changed,
 *  which every window fetches again when it needs them. */
export interface SongsSync {
  songs: SongListing[];
  changed: string[];
}

/** A song this window stored: it is kept whole, and the list shows it in its place, or,
 *  when it is new, in title order. */
export function songStored(saved: Song): void {
  const state = consoleStore.getState();
  state.keepSong(saved);
  const listing = listingOf(saved);
  const index = state.songs.findIndex((known) => known.id === saved.id);
  state.setSongs(
    index >= 0
      ? state.songs.map((known, at) => (at === index ? listing : known))
      : [...state.songs, listing].sort((a, b) => a.title.localeCompare(b.title)),
  );
}

/** Tells every window the list, and which songs changed. */
export async function publishSongs(changed: readonly string[]): Promise<void> {
  const payload: SongsSync = { songs: consoleStore.getState().songs, changed: [...changed] };
  await emitWindowEvent('songs-sync', payload).catch((error) =>
    consoleStore.getState().setBackendError(`Song list not shared: ${messageOf(error)}`),
  );
}

/** Another window's list: it replaces this one, and the changed songs are fetched anew. */
export function hearSongsSync(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const { songs, changed } = payload as Partial<SongsSync>;
  if (!Array.isArray(songs)) return;
  const state = consoleStore.getState();
  state.forgetSongs(Array.isArray(changed) ? changed.filter((id) => typeof id === 'string') : []);
  state.setSongs(songs);
}

/** The ids of My songs whose words, lyrics included, hold the query, as the back end
 *  searches them; null after a failure, which the banner shows. */
export async function searchSongs(query: string): Promise<ReadonlySet<string> | null> {
  try {
    return new Set(await invoke('search_songs', { query }));
  } catch (error) {
    consoleStore.getState().setBackendError(`Song search failed: ${messageOf(error)}`);
    return null;
  }
}
