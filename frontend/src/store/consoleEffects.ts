// The console window's effects after hydration: persistence, the back end's
// current Bible version, and the verse after the live one. (The workspaces'
// own effects start from the workspace registry.)
import { invoke, messageOf } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { nextVerseAfter, nextVerseKey } from './nextVerse';
import { startPersistence } from './persistence';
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

export function startConsoleEffects(): () => void {
  const stopPersistence = startPersistence();
  let lookup = 0;
  const runLookup = (state: ConsoleState) => {
    const ticket = ++lookup;
    lookUpNextVerse(state, () => ticket === lookup);
  };
  runLookup(consoleStore.getState());
  const unsubscribe = consoleStore.subscribe((state, previous) => {
    if (state.bibleVersion !== previous.bibleVersion) {
      invoke('set_bible_version', { version: state.bibleVersion }).catch((error) =>
        reportOperatorWarning(`Failed to apply Bible version: ${messageOf(error)}`),
      );
    }
    // The same verse written again (the take, then the core's event) asks nothing new.
    if (liveVerseKey(state) !== liveVerseKey(previous)) runLookup(state);
  });
  return () => {
    unsubscribe();
    stopPersistence();
  };
}
