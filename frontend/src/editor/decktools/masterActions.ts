// The master actions of the inspector's Advanced section, each deck change one
// history step through the editor's change function.
import type { EditorStore } from '../editorStore';
import { addMaster, applyMasterToSlide, masterById, masterFromSlide, removeMaster } from './masters';

/** A master from the current slide (the slide itself unchanged); editing it starts at once. */
export function createMaster(store: EditorStore, name: string): void {
  const state = store.getState();
  const slide = state.deck.slides[state.slideIndex];
  if (!slide) return;
  const master = masterFromSlide(slide, name);
  state.change(addMaster(state.deck, master));
  store.getState().editMaster(master.id);
  store.getState().say('editor.master.created');
}

/** The current slide follows the master: its role-less texts and other elements stay, the master's are added. */
export function applyMaster(store: EditorStore, id: string): void {
  const state = store.getState();
  const master = masterById(state.deck, id);
  const slide = state.deck.slides[state.slideIndex];
  if (!master || !slide) return;
  const slides = [...state.deck.slides];
  slides[state.slideIndex] = applyMasterToSlide(slide, master);
  state.change({ ...state.deck, slides });
  if (!store.getState().masterId) store.getState().select([]);
  store.getState().say('editor.master.applied');
}

/** The master leaves the deck (slides keep their reference); editing it ends. */
export function deleteMaster(store: EditorStore, id: string): void {
  const state = store.getState();
  state.change(removeMaster(state.deck, id));
  if (store.getState().masterId === id) store.getState().editMaster(null);
}
