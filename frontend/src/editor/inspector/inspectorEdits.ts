// The inspector's changes to the deck, each through the editor's change function:
// one history step per change, a burst on one field (a colour dragged, a number
// typed digit by digit) coalesced into one step by its key.
import type { DeckTheme, SlideElement } from '../../generated/contract';
import type { EditorSlide } from '../../slides/layouts';
import { duplicateOne, updateElement } from '../elementOps';
import { shownSlide, type EditorStore } from '../editorStore';
import { boxOf } from '../geometry';
import { mergeTheme, presetThemeChange, type ThemePreset } from './themePresets';

type ElementKey = keyof SlideElement;

/** Merges a change into one element of the shown slide (its box normalised). */
export function editElement(
  store: EditorStore,
  id: string,
  change: Partial<SlideElement>,
  key: string | null = `style:${id}`,
) {
  store.getState().editElements((elements) => updateElement(elements, id, change), { key });
}

/** Takes a member off one element (an empty name, no entrance, the theme font again). */
export function removeElementField(store: EditorStore, id: string, field: ElementKey) {
  store.getState().editElements((elements) =>
    elements.map((element) => {
      if (element.id !== id || !(field in element)) return element;
      const next = { ...element } as Partial<SlideElement>;
      delete next[field];
      return next as SlideElement;
    }),
  );
}

/** Changes members of the shown slide. */
export function editSlide(store: EditorStore, change: Partial<EditorSlide>, key?: string) {
  const state = store.getState();
  const slide = shownSlide(state);
  if (!slide) return;
  const slides = [...state.deck.slides];
  slides[state.slideIndex] = { ...slide, ...change };
  state.change({ ...state.deck, slides }, { key: key ?? null });
}

export function editTheme(store: EditorStore, change: DeckTheme, key?: string) {
  const state = store.getState();
  state.change({ ...state.deck, theme: mergeTheme(state.deck.theme, change) }, { key: key ?? null });
}

/** A preset: first the theme, then the shown slide's background in its colour; two steps. */
export function applyPreset(store: EditorStore, preset: ThemePreset) {
  editTheme(store, presetThemeChange(preset));
  editSlide(store, { background: { type: 'color', value: preset.background } });
}

/** One copy of one element, +3 in x and y, in front of the rest; the copy becomes the selection. */
export function duplicateElement(store: EditorStore, id: string) {
  const state = store.getState();
  const result = duplicateOne(shownSlide(state)?.elements ?? [], id);
  if (!result) return;
  const box = boxOf(result.copy);
  const copy = { ...result.copy, x: box.x + 3, y: box.y + 3 };
  state.editElements(() => result.elements.map((element) => (element.id === copy.id ? copy : element)));
  state.select([copy.id]);
}
