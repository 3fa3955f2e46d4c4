// What the add-to-plan key adds from Scripture: the passage on the preview when it is a
// verse (the quick picker stages ranges there without moving the manual selection), else the
// selected verse in the translation in use (the first verse of the chapter when none is chosen).
import type { DisplayItem } from '../../store/backend';
import type { ConsoleState } from '../../store/consoleStore';
import type { PlanCandidate } from '../../shell/workspaceTable';
import { getVerse } from './bibleApi';
import { verseItem } from './readerLogic';

function stagedPassage(state: ConsoleState): DisplayItem | null {
  const staged = state.stagedItem;
  return staged && staged.type === 'Verse' ? staged : null;
}

/** The manual selection's verse as a plan item: what the selection's own Add to plan button adds. */
export async function selectedVerseItem(state: ConsoleState): Promise<DisplayItem | null> {
  const verse = Math.max(1, state.selectedVerse);
  const found = await getVerse(state.selectedBook, state.selectedChapter, verse, state.bibleVersion);
  return found ? verseItem(found) : null;
}

export const biblePlanCandidate: PlanCandidate = {
  available: (state) => stagedPassage(state) !== null || (state.selectedBook !== '' && state.selectedChapter > 0),
  choose: async (state) => stagedPassage(state) ?? selectedVerseItem(state),
};
