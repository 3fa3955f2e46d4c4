// What the add-to-plan key adds: the selection of the workspace in front. In
// Scripture the selected verse in the translation in use; in Presentations the
// selected deck as one plan entry from its first slide (Arrow Right then walks
// its slides on air). Other workspaces add through their own buttons.
import { invoke } from '../store/backend';
import type { DisplayItem } from '../store/backend';
import type { ConsoleState } from '../store/consoleStore';
import { buildCustomSlideItem } from '../slides/customSlideItem';
import type { CustomPresentation, PresentationSummary } from '../generated/contract';
import { getVerse } from '../workspaces/bible/bibleApi';
import { verseItem } from '../workspaces/bible/readerLogic';

type Selection = Pick<
  ConsoleState,
  'activeTab' | 'selectedBook' | 'selectedChapter' | 'selectedVerse' | 'bibleVersion'
> &
  Pick<ConsoleState, 'expandedStudioPresId' | 'studioList'>;

/** Whether the workspace in front has a selection the key can add. */
export function hasPlanCandidate(state: Selection): boolean {
  if (state.activeTab === 'bible') return state.selectedBook !== '' && state.selectedChapter > 0;
  if (state.activeTab === 'studio') return selectedDeck(state) !== null;
  return false;
}

function selectedDeck(state: Selection): PresentationSummary | null {
  const summary = state.studioList.find((deck) => deck.id === state.expandedStudioPresId);
  return summary && summary.slide_count > 0 ? summary : null;
}

/** A deck as one plan entry: its first slide, carrying the deck's slides count and theme. */
export function deckPlanItem(
  summary: Pick<PresentationSummary, 'id' | 'name'>,
  deck: CustomPresentation,
): DisplayItem | null {
  return deck.slides.length > 0 ? buildCustomSlideItem(summary, deck.slides, 0, deck.theme ?? null) : null;
}

/** The item the key adds now, or null when the workspace in front has none. */
export async function planCandidate(state: Selection): Promise<DisplayItem | null> {
  if (!hasPlanCandidate(state)) return null;
  if (state.activeTab === 'bible') {
    const verse = Math.max(1, state.selectedVerse);
    const found = await getVerse(state.selectedBook, state.selectedChapter, verse, state.bibleVersion);
    return found ? verseItem(found) : null;
  }
  const summary = selectedDeck(state);
  if (!summary) return null;
  const deck = await invoke('load_studio_presentation', { id: summary.id });
  return deckPlanItem(summary, deck);
}
