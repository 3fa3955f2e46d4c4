// The console window's effects after hydration: persistence, the back end's
// current Bible version, the steps from the live item (and the verse after it), the slides of a live
// deck the console has not read yet, and the whole songs of the items on air. (The workspaces' own effects start from the
// workspace registry.)
import { invoke, messageOf } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { itemSteps, stepsKey } from './nextVerse';
import { startPersistence } from './persistence';
import { prefetchSongsInUse } from './songCache';
import { reportOperatorWarning } from './warnings';

/** Which item the console holds the steps from: null when nothing is live. */
function liveStepsKey(state: ConsoleState): string | null {
  return state.liveItem ? stepsKey(state.liveItem, state.bibleVersion) : null;
}

function lookUpSteps(state: ConsoleState, isCurrent: () => boolean): void {
  const live = state.liveItem;
  if (live?.type !== 'Verse') state.setNextVerse(null);
  if (!live) return;
  itemSteps(live, state.bibleVersion).then(
    (steps) => isCurrent() && live.type === 'Verse' && consoleStore.getState().setNextVerse(steps.verseAfter),
    () => isCurrent() && consoleStore.getState().setNextVerse(null),
  );
}

/** The deck of a live slide whose slides the console has not read: a deck sent live from the
 *  plan before the Presentations workspace showed it, so the console's views hold its slides. */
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
    lookUpSteps(state, () => ticket === lookup);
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
    // The same item written again (the take, then the core's event) asks nothing new.
    if (liveStepsKey(state) !== liveStepsKey(previous)) runLookup(state);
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
