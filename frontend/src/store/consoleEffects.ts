// The console window's effects after hydration: persistence, the back end's
// current Bible version, and the verse after the live one. (The workspaces'
// own effects start from the workspace registry.)
import { invoke, messageOf, type Verse } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { startPersistence } from './persistence';
import { reportOperatorWarning } from './warnings';

function lookUpNextVerse(state: ConsoleState, isCurrent: () => boolean): void {
  const live = state.liveItem;
  if (!live || live.type !== 'Verse') {
    consoleStore.setState({ nextVerse: null });
    return;
  }
  const verse = live.data as unknown as Verse;
  invoke('get_next_verse', {
    book: verse.book,
    chapter: verse.chapter,
    verse: verse.verse_end ?? verse.verse,
    version: verse.version ?? state.bibleVersion,
  }).then(
    (next) => isCurrent() && consoleStore.setState({ nextVerse: next }),
    () => isCurrent() && consoleStore.setState({ nextVerse: null }),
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
    if (state.liveItem !== previous.liveItem || state.bibleVersion !== previous.bibleVersion) runLookup(state);
  });
  return () => {
    unsubscribe();
    stopPersistence();
  };
}
