// What the add-to-plan key adds from Presentations: the selected deck as one plan entry
// from its first slide (Arrow Right then walks its slides on air).
import type { CustomPresentation, PresentationSummary } from '../../generated/contract';
import { buildCustomSlideItem } from '../../slides/customSlideItem';
import { invoke, type DisplayItem } from '../../store/backend';
import type { ConsoleState } from '../../store/consoleStore';
import type { PlanCandidate } from '../../shell/workspaceTable';

function selectedDeck(state: ConsoleState): PresentationSummary | null {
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

export const studioPlanCandidate: PlanCandidate = {
  available: (state) => selectedDeck(state) !== null,
  async choose(state) {
    const summary = selectedDeck(state);
    if (!summary) return null;
    const deck = await invoke('load_studio_presentation', { id: summary.id });
    return deckPlanItem(summary, deck);
  },
};
