// The editor's actions, one record each: the label, the keys that run it, whether it
// has something to do now and what it does. The editor's key table is read from
// these records and keys, buttons and menus all run an action through
// runEditorAction, as the console's own actions do.
import type { SlideElement } from '../generated/contract';
import type { TranslationKey } from '../ui/i18n/en';
import {
  cycleSelection,
  deleteSelection,
  duplicateSelection,
  duplicateSlide,
  effectiveSelection,
  fontStep,
  groupSelection,
  lowestSelected,
  moveItem,
  nudge,
  rotateBy,
  ungroupSelection,
} from './elementOps';
import { shownSlide, type EditorState, type EditorStore } from './editorStore';

export interface EditorKey {
  /** KeyboardEvent.key, letters in lower case. */
  key: string;
  ctrl?: boolean;
  /** Shift as part of the combination; absent: Shift must be up. */
  shift?: boolean;
  alt?: boolean;
  /** Only while the slide strip has the focus. */
  strip?: boolean;
  /** Moves by one screen pixel instead of the grid step. */
  pixel?: boolean;
}

export interface EditorAction {
  labelKey: TranslationKey;
  keys: readonly EditorKey[];
  enabled?(state: EditorState): boolean;
  perform(store: EditorStore, key?: EditorKey): void;
}

const hasSelection = (state: EditorState) => state.selection.length > 0;
const elementsOf = (state: EditorState): SlideElement[] => shownSlide(state)?.elements ?? [];

function nudgeAction(labelKey: TranslationKey, key: string, sx: number, sy: number): EditorAction {
  return {
    labelKey,
    keys: [
      { key, ctrl: true },
      { key, ctrl: true, shift: true, pixel: true },
      { key },
      { key, shift: true, pixel: true },
    ],
    enabled: hasSelection,
    perform: (store, binding) => {
      const state = store.getState();
      // One screen pixel of the canvas in percent (800 px until the canvas is measured).
      const step = binding?.pixel ? 100 / (state.canvasWidth > 0 ? state.canvasWidth : 800) : state.grid || 1;
      state.editElements((elements) => nudge(elements, state.selection, sx * step, sy * step), { key: 'nudge' });
    },
  };
}

function fontAction(labelKey: TranslationKey, keys: string[], step: number): EditorAction {
  return {
    labelKey,
    keys: keys.map((key) => ({ key, ctrl: true, shift: true })),
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      state.editElements((elements) => fontStep(elements, state.selection, step, state.deck.theme), {
        key: 'font-size',
      });
    },
  };
}

function slideMove(labelKey: TranslationKey, key: string, step: -1 | 1): EditorAction {
  return {
    labelKey,
    keys: [{ key, alt: true }],
    enabled: (state) => {
      const target = state.slideIndex + step;
      return target >= 0 && target < state.deck.slides.length;
    },
    perform: (store) => {
      const { slideIndex, editSlides } = store.getState();
      editSlides((slides) => moveItem(slides, slideIndex, slideIndex + step), slideIndex + step);
    },
  };
}

export const EDITOR_ACTIONS = {
  previousSlide: {
    labelKey: 'editor.key.previousSlide',
    keys: [{ key: 'ArrowUp', strip: true }],
    enabled: (state) => state.slideIndex > 0,
    perform: (store) => store.getState().goToSlide(store.getState().slideIndex - 1),
  },
  nextSlide: {
    labelKey: 'editor.key.nextSlide',
    keys: [{ key: 'ArrowDown', strip: true }],
    enabled: (state) => state.slideIndex < state.deck.slides.length - 1,
    perform: (store) => store.getState().goToSlide(store.getState().slideIndex + 1),
  },
  deleteSlide: {
    labelKey: 'editor.deleteSlide',
    keys: [{ key: 'Delete', strip: true }],
    enabled: (state) => state.deck.slides.length > 1,
    perform: (store) => {
      const { slideIndex, editSlides } = store.getState();
      editSlides((slides) => slides.filter((_, index) => index !== slideIndex), slideIndex - 1);
    },
  },
  duplicateSlide: {
    labelKey: 'editor.duplicateSlide',
    keys: [],
    perform: (store) => {
      const { slideIndex, editSlides } = store.getState();
      editSlides((slides) => {
        const next = [...slides];
        next.splice(slideIndex + 1, 0, duplicateSlide(slides[slideIndex]));
        return next;
      }, slideIndex + 1);
    },
  },
  moveSlideUp: slideMove('editor.moveSlideUp', 'ArrowUp', -1),
  moveSlideDown: slideMove('editor.moveSlideDown', 'ArrowDown', 1),
  undo: {
    labelKey: 'editor.undo',
    keys: [{ key: 'z', ctrl: true }],
    enabled: (state) => state.history.index > 0,
    perform: (store) => store.getState().undo(),
  },
  redo: {
    labelKey: 'editor.redo',
    keys: [
      { key: 'z', ctrl: true, shift: true },
      { key: 'y', ctrl: true },
    ],
    enabled: (state) => state.history.index < state.history.snapshots.length - 1,
    perform: (store) => store.getState().redo(),
  },
  escape: {
    labelKey: 'editor.key.escape',
    keys: [{ key: 'Escape' }],
    perform: (store) => {
      const state = store.getState();
      if (state.previewOpen) state.set({ previewOpen: false });
      else {
        state.select([]);
        state.setEditing(null);
      }
    },
  },
  selectAll: {
    labelKey: 'editor.key.selectAll',
    keys: [{ key: 'a', ctrl: true }],
    enabled: (state) => elementsOf(state).length > 0,
    perform: (store) => store.getState().select(elementsOf(store.getState()).map((element) => element.id)),
  },
  deleteElements: {
    labelKey: 'editor.key.deleteElements',
    keys: [{ key: 'Delete' }, { key: 'Backspace' }],
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      const result = deleteSelection(elementsOf(state), state.selection);
      if (result.elements.length === elementsOf(state).length) return;
      state.editElements(() => result.elements);
      state.select(result.selection);
    },
  },
  duplicate: {
    labelKey: 'editor.key.duplicate',
    keys: [{ key: 'd', ctrl: true }],
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      const result = duplicateSelection(elementsOf(state), state.selection);
      state.editElements(() => result.elements);
      state.select(result.selection);
    },
  },
  group: {
    labelKey: 'editor.key.group',
    keys: [{ key: 'g', ctrl: true }],
    enabled: (state) => state.selection.length > 1,
    perform: (store) => {
      const state = store.getState();
      const result = groupSelection(elementsOf(state), state.selection);
      if (!result) return;
      state.editElements(() => result.elements);
      state.say('editor.msg.grouped', { n: result.count });
    },
  },
  ungroup: {
    labelKey: 'editor.key.ungroup',
    keys: [{ key: 'u', ctrl: true }],
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      const result = ungroupSelection(elementsOf(state), state.selection);
      if (!result) return;
      state.editElements(() => result);
      state.say('editor.msg.ungrouped');
    },
  },
  rotateLeft: {
    labelKey: 'editor.key.rotateLeft',
    keys: [{ key: 'r' }],
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      state.editElements((elements) => rotateBy(elements, state.selection, -15));
    },
  },
  rotateRight: {
    labelKey: 'editor.key.rotateRight',
    keys: [{ key: 'r', shift: true }],
    enabled: hasSelection,
    perform: (store) => {
      const state = store.getState();
      state.editElements((elements) => rotateBy(elements, state.selection, 15));
    },
  },
  fontUp: fontAction('editor.key.fontUp', ['>', '.'], 2),
  fontDown: fontAction('editor.key.fontDown', ['<', ','], -2),
  nudgeLeft: nudgeAction('editor.key.nudgeLeft', 'ArrowLeft', -1, 0),
  nudgeRight: nudgeAction('editor.key.nudgeRight', 'ArrowRight', 1, 0),
  nudgeUp: nudgeAction('editor.key.nudgeUp', 'ArrowUp', 0, -1),
  nudgeDown: nudgeAction('editor.key.nudgeDown', 'ArrowDown', 0, 1),
  nextElement: {
    labelKey: 'editor.key.nextElement',
    keys: [{ key: 'Tab' }],
    enabled: (state) => elementsOf(state).length > 0,
    perform: (store) => {
      const state = store.getState();
      const id = cycleSelection(elementsOf(state), state.selection, 1);
      if (id) state.select([id]);
    },
  },
  previousElement: {
    labelKey: 'editor.key.previousElement',
    keys: [{ key: 'Tab', shift: true }],
    enabled: (state) => elementsOf(state).length > 0,
    perform: (store) => {
      const state = store.getState();
      const id = cycleSelection(elementsOf(state), state.selection, -1);
      if (id) state.select([id]);
    },
  },
  editText: {
    labelKey: 'editor.key.editText',
    keys: [{ key: 'Enter' }],
    enabled: (state) => lowestSelected(elementsOf(state), state.selection, 'text') !== null,
    perform: (store) => {
      const state = store.getState();
      const target = lowestSelected(elementsOf(state), state.selection, 'text');
      if (target && !target.locked && !target.hidden) state.setEditing(target.id);
    },
  },
  togglePreview: {
    labelKey: 'editor.preview',
    keys: [{ key: ' ' }],
    perform: (store) => store.getState().set({ previewOpen: !store.getState().previewOpen }),
  },
} satisfies Record<string, EditorAction>;

export type EditorActionName = keyof typeof EDITOR_ACTIONS;

export interface EditorKeyRow extends EditorKey {
  action: EditorActionName;
}

export const EDITOR_KEY_TABLE: readonly EditorKeyRow[] = (Object.keys(EDITOR_ACTIONS) as EditorActionName[]).flatMap(
  (action) => (EDITOR_ACTIONS[action] as EditorAction).keys.map((binding) => ({ ...binding, action })),
);

export interface EditorPress {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
}

/** The row a key press matches (strip rows only while the strip has the focus), or null. */
export function matchEditorKey(press: EditorPress, stripFocused: boolean): EditorKeyRow | null {
  const ctrl = Boolean(press.ctrlKey || press.metaKey);
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  const shift = Boolean(press.shiftKey);
  // Shifted punctuation (">" for Ctrl+Shift+.) is its own key; Shift is then part of it.
  return (
    EDITOR_KEY_TABLE.find(
      (row) =>
        row.key === key &&
        Boolean(row.ctrl) === ctrl &&
        Boolean(row.alt) === Boolean(press.altKey) &&
        Boolean(row.shift) === shift &&
        (!row.strip || (stripFocused && !ctrl && !press.altKey)),
    ) ?? null
  );
}

export const editorActionAvailable = (store: EditorStore, name: EditorActionName): boolean => {
  const action = EDITOR_ACTIONS[name] as EditorAction;
  return action.enabled ? action.enabled(store.getState()) : true;
};

/** Runs an editor action when it has something to do; answers whether it ran. */
export function runEditorAction(store: EditorStore, name: EditorActionName, binding?: EditorKey): boolean {
  if (!editorActionAvailable(store, name)) return false;
  (EDITOR_ACTIONS[name] as EditorAction).perform(store, binding);
  return true;
}

/** The effective selection of the shown slide (group mates included). */
export const selectedWithMates = (state: EditorState): string[] =>
  effectiveSelection(elementsOf(state), state.selection);

/** A printable character that no key row claims, typed on one selected text box that
 *  is not being edited, starts editing it with that character in place of its text.
 *  Answers whether it did. */
export function typeIntoSelection(store: EditorStore, press: EditorPress): boolean {
  if (press.ctrlKey || press.metaKey || press.altKey || [...press.key].length !== 1) return false;
  const state = store.getState();
  if (state.editingId !== null || state.selection.length !== 1) return false;
  const target = elementsOf(state).find((element) => element.id === state.selection[0]);
  if (!target || target.kind !== 'text' || target.locked || target.hidden) return false;
  state.setEditing(target.id, press.key);
  return true;
}
