// The console window's effects after hydration: persistence, the back end's
// current Bible version, the verse after the live one, the slides of a live
// deck the console has not read yet, and the whole songs of the items on air. (The workspaces' own effects start from the
// workspace registry.)
import { invoke, messageOf } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { nextVerseAfter, nextVerseKey } from './nextVerse';
import { startPersistence } from './persistence';
import { prefetchSongsInUse } from './songCache';
import { reportOperatorWarning } from './warnings';

/** Which verse's successor the console shows: null when no verse is live. */
function liveVerseKey(state: ConsoleState): string | null {
  const live = state.liveItem;
  return live?.type === 'Verse' ? nextVerseKey(live.data, state.bibleVersion) : null;
}

function lookUpNextVerse(state: ConsoleState, isCurrent: () => boolean): void {
  const live = state.liveItem;
  if (!live || live.type !== 'Verse') {
    state.setNextVerse(null);
    return;
  }
  nextVerseAfter(live.data, state.bibleVersion).then(
    (next) => isCurrent() && consoleStore.getState().setNextVerse(next),
    () => isCurrent() && consoleStore.getState().setNextVerse(null),
  );
}

/** The deck of a live slide whose slides the console has not read: a deck sent live from the
 *  plan before the Presentations workspace showed it. Its slides let Arrow Right and Left walk it
 *  and let the next take stage the following slide. */
function unreadLiveDeck(state: ConsoleState): string | null {
  const live = state.liveItem;
  if (live?.type !== 'CustomSlide') return null;
  const id = live.data.presentation_id;
  return id && !(id in state.studioSlides) ? id : null;
}

const decksBeingRead = new Set<string>();

function readLiveDeck(id: string): void {
  if (decksBeingRead.has(id)) return;
  decksBeingRead.add(id);
  invoke('load_studio_presentation', { id })
    .then(
      (deck) => {
        // A copy another window sent meanwhile is as new as this one.
        if (!(id in consoleStore.getState().studioSlides)) consoleStore.getState().setStudioSlides(id, deck.slides);
      },
      (error) => reportOperatorWarning(`Failed to load the slides of the live presentation: ${messageOf(error)}`),
    )
    .finally(() => decksBeingRead.delete(id));
}

export function startConsoleEffects(): () => void {
  const stopPersistence = startPersistence();
  let lookup = 0;
  const runLookup = (state: ConsoleState) => {
    const ticket = ++lookup;
    lookUpNextVerse(state, () => ticket === lookup);
  };
  runLookup(consoleStore.getState());
  const deckAtStart = unreadLiveDeck(consoleStore.getState());
  if (deckAtStart) readLiveDeck(deckAtStart);
  prefetchSongsInUse(consoleStore.getState());
  const unsubscribe = consoleStore.subscribe((state, previous) => {
    if (state.bibleVersion !== previous.bibleVersion) {
      invoke('set_bible_version', { version: state.bibleVersion }).catch((error) =>
        reportOperatorWarning(`Failed to apply Bible version: ${messageOf(error)}`),
      );
    }
    // The same verse written again (the take, then the core's event) asks nothing new.
    if (liveVerseKey(state) !== liveVerseKey(previous)) runLookup(state);
    if (state.liveItem !== previous.liveItem) {
      const deck = unreadLiveDeck(state);
      if (deck) readLiveDeck(deck);
    }
    if (
      state.stagedItem !== previous.stagedItem ||
      state.liveItem !== previous.liveItem ||
      state.ltSongId !== previous.ltSongId ||
      state.songs !== previous.songs
    ) {
      prefetchSongsInUse(state);
    }
  });
  return () => {
    unsubscribe();
    stopPersistence();
  };
}
