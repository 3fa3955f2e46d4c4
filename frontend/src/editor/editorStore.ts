// The state of one open editor: the working deck and its history, the current slide,
// the selection, the element edited in place, grid, zoom, guides and the save state.
// Every change to the deck goes through `change`, which counts the revision, marks
// the deck dirty (unless a save is running) and records a history step or not.
import { createLocalStore, type LocalStore } from '../store/localStore';
import type { JsonValue, SlideElement } from '../generated/contract';
import type { EditorSlide } from '../slides/layouts';
import type { TranslationKey } from '../ui/i18n/en';
import type { Values } from '../ui/i18n/translate';
import type { Guide } from './geometry';
import { canRedo, canUndo, moveInHistory, recordStep, startHistory, type History } from './history';
import type { EditorDeck } from './elementOps';
import { Saver, type SaveState } from './autosave';
import { cascadeMasterEdit, masterById, withMaster } from './decktools/masters';

export type GridSize = 0 | 4 | 8 | 16;
export const GRID_SIZES: readonly GridSize[] = [0, 4, 8, 16];
export const ZOOM_MIN = 0.4;
export const ZOOM_MAX = 2;

export interface ChangeOptions {
  record?: boolean;
  key?: string | null;
}

export interface EditorMessage {
  key: TranslationKey;
  values?: Values;
}

export interface EditorState {
  deck: EditorDeck;
  history: History<EditorDeck>;
  slideIndex: number;
  selection: string[];
  editingId: string | null;
  /** What was typed on the text box before its editor opened; the editor puts it in first. */
  typedText: string | null;
  grid: GridSize;
  zoom: number;
  guides: Guide[];
  saveState: SaveState;
  revision: number;
  stripFocused: boolean;
  previewOpen: boolean;
  /** Whether the preflight panel (and the safe areas on the canvas) are shown. */
  checkOpen: boolean;
  /** The canvas width in pixels, for the one-pixel nudge; 0 until measured. */
  canvasWidth: number;
  message: EditorMessage | null;
  /** The master being edited (shown on the canvas instead of the slide), or null. */
  masterId: string | null;
  /** Whether the outline replaces the slide strip. */
  outlineOpen: boolean;
  /** Whether the template gallery is open. */
  galleryOpen: boolean;

  change(deck: EditorDeck, options?: ChangeOptions): void;
  /** Replaces the shown slide's elements through `update`. */
  editElements(update: (elements: SlideElement[]) => SlideElement[], options?: ChangeOptions): void;
  editSlides(update: (slides: EditorSlide[]) => EditorSlide[], slideIndex?: number): void;
  /** Replaces the shown slide (the master while one is edited) through `update`, as one step. */
  editShownSlide(update: (slide: EditorSlide) => EditorSlide, options?: ChangeOptions): void;
  /** Starts editing a master (the selection is cleared); null ends master editing. */
  editMaster(id: string | null): void;
  /** The deck replaced by another (an import) as one step, from its first slide. */
  replaceDeck(deck: EditorDeck): void;
  undo(): void;
  redo(): void;
  select(ids: string[]): void;
  /** Starts (an id) or ends (null) editing a text box in place, with what was typed to start it. */
  setEditing(id: string | null, typed?: string): void;
  goToSlide(index: number): void;
  set(
    partial: Partial<
      Pick<
        EditorState,
        | 'grid'
        | 'zoom'
        | 'guides'
        | 'stripFocused'
        | 'previewOpen'
        | 'checkOpen'
        | 'canvasWidth'
        | 'outlineOpen'
        | 'galleryOpen'
      >
    >,
  ): void;
  say(key: TranslationKey, values?: Values): void;
}

export type EditorStore = LocalStore<EditorState> & { saver: Saver<EditorDeck> };

/** The slide on the canvas: the master while one is edited, else the current slide. */
export const shownSlide = (
  state: Pick<EditorState, 'deck' | 'slideIndex'> & Partial<Pick<EditorState, 'masterId'>>,
): EditorSlide | null => {
  if (state.masterId) return masterById(state.deck, state.masterId);
  return state.deck.slides[state.slideIndex] ?? null;
};

/** The id of the master being edited, or null (the inspector's banner and title read this). */
export const editedMasterId = (state: EditorState): string | null => state.masterId;
export const isEditingMaster = (state: EditorState): boolean => state.masterId !== null;

/** The deck as of the last recorded step: what checks read, so a drag is checked once, at its end. */
export const committedDeck = (state: EditorState): EditorDeck => state.history.snapshots[state.history.index].deck;

export const undoAvailable = (state: EditorState) => canUndo(state.history);
export const redoAvailable = (state: EditorState) => canRedo(state.history);

export interface EditorStoreOptions {
  write(deck: EditorDeck): Promise<void>;
  now?: () => number;
}

const SAVE_MESSAGES: Record<string, TranslationKey> = {
  autoSaveFailed: 'editor.msg.autoSaveFailed',
  saved: 'editor.msg.saved',
  saveFailed: 'editor.msg.saveFailed',
  pendingSaveFailed: 'editor.msg.pendingSaveFailed',
};

export function createEditorStore(deck: EditorDeck, options: EditorStoreOptions): EditorStore {
  const now = options.now ?? (() => Date.now());
  let saver: Saver<EditorDeck> | null = null;
  const store = createLocalStore<EditorState>((set, get) => {
    const change = (next: EditorDeck, { record = true, key = null }: ChangeOptions = {}) => {
      const state = get();
      set({
        deck: next,
        revision: state.revision + 1,
        saveState: state.saveState === 'saving' ? 'saving' : 'dirty',
        history: record ? recordStep(state.history, next, key, now()) : state.history,
      });
      saver?.changed();
    };
    const travel = (step: -1 | 1) => {
      const state = get();
      const moved = moveInHistory(state.history, step);
      if (!moved) return;
      set({
        history: moved.history,
        deck: moved.deck,
        revision: state.revision + 1,
        saveState: state.saveState === 'saving' ? 'saving' : 'dirty',
        slideIndex: Math.min(state.slideIndex, moved.deck.slides.length - 1),
        editingId: null,
        // Undoing the master's creation leaves nothing to edit.
        masterId: masterById(moved.deck, state.masterId) ? state.masterId : null,
      });
      const ids = new Set(shownSlide(get())?.elements.map((element) => element.id) ?? []);
      set({ selection: get().selection.filter((id) => ids.has(id)) });
      saver?.changed();
    };
    return {
      deck,
      history: startHistory(deck, now()),
      slideIndex: 0,
      selection: [],
      editingId: null,
      typedText: null,
      grid: 0,
      zoom: 1,
      guides: [],
      saveState: 'saved',
      revision: 0,
      stripFocused: false,
      previewOpen: false,
      checkOpen: false,
      canvasWidth: 0,
      message: null,
      masterId: null,
      outlineOpen: false,
      galleryOpen: false,
      change,
      editElements: (update, changeOptions) => {
        const state = get();
        const master = masterById(state.deck, state.masterId);
        if (master) {
          const elements = update(master.elements);
          const deck = withMaster(state.deck, { ...master, elements });
          change(cascadeMasterEdit(deck, master.id, master.elements, elements), changeOptions);
          return;
        }
        const slide = shownSlide(state);
        if (!slide) return;
        const slides = [...state.deck.slides];
        slides[state.slideIndex] = { ...slide, elements: update(slide.elements) };
        change({ ...state.deck, slides }, changeOptions);
      },
      editSlides: (update, slideIndex) => {
        const state = get();
        const slides = update(state.deck.slides);
        change({ ...state.deck, slides });
        const index = Math.min(Math.max(0, slideIndex ?? state.slideIndex), slides.length - 1);
        set({ slideIndex: index, selection: index === state.slideIndex ? get().selection : [], editingId: null });
      },
      editShownSlide: (update, changeOptions) => {
        const state = get();
        const master = masterById(state.deck, state.masterId);
        if (master) {
          // The master keeps its id and name whatever the update hands back.
          const next = update(master);
          change(withMaster(state.deck, { ...master, ...next, id: master.id, name: master.name }), changeOptions);
          return;
        }
        const slide = shownSlide(state);
        if (!slide) return;
        const slides = [...state.deck.slides];
        slides[state.slideIndex] = update(slide);
        change({ ...state.deck, slides }, changeOptions);
      },
      editMaster: (id) =>
        set({ masterId: masterById(get().deck, id) ? id : null, selection: [], editingId: null, guides: [] }),
      replaceDeck: (next) => {
        change(next);
        set({ slideIndex: 0, selection: [], editingId: null, guides: [], masterId: null });
      },
      undo: () => travel(-1),
      redo: () => travel(1),
      select: (ids) => set({ selection: ids }),
      setEditing: (id, typed) =>
        set({ editingId: id, typedText: id ? (typed ?? null) : null, selection: id ? [id] : get().selection }),
      goToSlide: (index) => {
        const state = get();
        const bounded = Math.min(Math.max(0, index), state.deck.slides.length - 1);
        if (bounded !== state.slideIndex) set({ slideIndex: bounded, selection: [], editingId: null, guides: [] });
      },
      set: (partial) => set(partial),
      say: (key, values) => set({ message: { key, values } }),
    };
  });
  saver = new Saver<EditorDeck>({
    read: () => ({ deck: store.getState().deck, revision: store.getState().revision }),
    write: options.write,
    setState: (saveState: SaveState) => store.setState({ saveState }),
    say: (message) => store.getState().say(SAVE_MESSAGES[message]),
  });
  return Object.assign(store, { saver });
}

/** The theme of the open deck (for font-size steps). */
export const deckTheme = (state: EditorState): JsonValue | null => state.deck.theme;
