// What the add-to-plan key adds from Scripture: the selected verse in the translation
// in use (the first verse of the chapter when none is chosen).
import type { PlanCandidate } from '../types';
import { getVerse } from './bibleApi';
import { verseItem } from './readerLogic';

export const biblePlanCandidate: PlanCandidate = {
  available: (state) => state.selectedBook !== '' && state.selectedChapter > 0,
  async choose(state) {
    const verse = Math.max(1, state.selectedVerse);
    const found = await getVerse(state.selectedBook, state.selectedChapter, verse, state.bibleVersion);
    return found ? verseItem(found) : null;
  },
};
