import { describe, expect, it } from 'vitest';
import type { SlideElement } from '../generated/contract';
import { createShapeElement, createTextElement } from '../slides/elements';
import { matchEditorKey, runEditorAction, typeIntoSelection, type EditorActionName } from './editorActions';
import { createEditorStore, type GridSize } from './editorStore';

function storeWith(elements: SlideElement[], selection: string[], grid: GridSize = 0) {
  const store = createEditorStore(
    {
      id: 'd',
      name: 'Deck',
      version: 2,
      theme: null,
      masters: null,
      slides: [{ id: 's1', background: null, elements }],
    },
    { write: () => Promise.resolve() },
  );
  store.getState().select(selection);
  store.getState().set({ grid });
  return store;
}

/** Presses a key the way the editor's handler does: the table row, then its action. */
function press(
  store: ReturnType<typeof storeWith>,
  key: string,
  modifiers: { ctrl?: boolean; shift?: boolean; alt?: boolean } = {},
) {
  const row = matchEditorKey(
    { key, ctrlKey: modifiers.ctrl, shiftKey: modifiers.shift, altKey: modifiers.alt },
    store.getState().stripFocused,
  );
  if (row) runEditorAction(store, row.action, row);
  return row?.action ?? null;
}

const elementsOf = (store: ReturnType<typeof storeWith>) => store.getState().deck.slides[0].elements;
const byId = (store: ReturnType<typeof storeWith>, id: string) =>
  elementsOf(store).find((element) => element.id === id)!;

describe('editor key table', () => {
  it.each([
    ['r', {}, -15, 155],
    ['R', { shift: true }, 15, -175],
  ])('%s on an element at 170 degrees', (key, modifiers, _step, expected) => {
    const store = storeWith([createShapeElement({ id: 'a', rotation: 170 })], ['a']);
    press(store, key, modifiers);
    expect(byId(store, 'a').rotation).toBe(expected);
  });

  it('Ctrl+Shift+> on 599 points gives 600, and again 600; one undo step per burst', () => {
    const store = storeWith([createTextElement({ id: 't', font_size: 599 })], ['t']);
    press(store, '>', { ctrl: true, shift: true });
    expect(byId(store, 't').font_size).toBe(600);
    press(store, '>', { ctrl: true, shift: true });
    expect(byId(store, 't').font_size).toBe(600);
    press(store, '<', { ctrl: true, shift: true });
    expect(byId(store, 't').font_size).toBe(598);
    press(store, 'z', { ctrl: true });
    expect(byId(store, 't').font_size).toBe(599);
  });

  it.each([
    [0, 11],
    [4, 14],
  ] as const)('Ctrl+Arrow with grid %d moves to x %d', (grid, expected) => {
    const store = storeWith([createShapeElement({ id: 'a', x: 10 })], ['a'], grid);
    press(store, 'ArrowRight', { ctrl: true });
    expect(byId(store, 'a').x).toBe(expected);
  });

  it('Ctrl+Shift+Arrow moves by one canvas pixel', () => {
    const store = storeWith([createShapeElement({ id: 'a', y: 10 })], ['a']);
    store.getState().set({ canvasWidth: 1000 });
    press(store, 'ArrowDown', { ctrl: true, shift: true });
    expect(byId(store, 'a').y).toBe(10.1);
  });

  it('Delete leaves a locked element in place and selected', () => {
    const store = storeWith(
      [createShapeElement({ id: 'locked', locked: true }), createShapeElement({ id: 'free' })],
      ['locked', 'free'],
    );
    press(store, 'Delete');
    expect(elementsOf(store).map((element) => element.id)).toEqual(['locked']);
    expect(store.getState().selection).toEqual(['locked']);
  });

  it('Ctrl+D and Ctrl+Arrow act on one loose element, or on both members of its group', () => {
    const loose = storeWith(
      [
        createShapeElement({ id: 'a', x: 10 }),
        createShapeElement({ id: 'b', x: 20 }),
        createShapeElement({ id: 'c', x: 30 }),
      ],
      ['b'],
    );
    press(loose, 'd', { ctrl: true });
    expect(elementsOf(loose)).toHaveLength(4);
    press(loose, 'ArrowRight', { ctrl: true });
    expect(elementsOf(loose).map((element) => element.x)).toEqual([10, 20, 30, 24]);

    const grouped = storeWith(
      [createShapeElement({ id: 'a', x: 10, groupId: 'g' }), createShapeElement({ id: 'b', x: 20, groupId: 'g' })],
      ['a'],
    );
    press(grouped, 'd', { ctrl: true });
    expect(elementsOf(grouped)).toHaveLength(4);
    press(grouped, 'ArrowLeft', { ctrl: true });
    expect(elementsOf(grouped).map((element) => element.x)).toEqual([10, 20, 12, 22]);
  });

  it('Ctrl+Shift+Z redoes what Ctrl+Z undid; Ctrl+Y too', () => {
    const store = storeWith([createShapeElement({ id: 'a', x: 10 })], ['a']);
    press(store, 'ArrowRight', { ctrl: true });
    press(store, 'z', { ctrl: true });
    expect(byId(store, 'a').x).toBe(10);
    press(store, 'Z', { ctrl: true, shift: true });
    expect(byId(store, 'a').x).toBe(11);
    press(store, 'z', { ctrl: true });
    press(store, 'y', { ctrl: true });
    expect(byId(store, 'a').x).toBe(11);
  });

  it('Enter starts editing the lowest selected text and never anything else', () => {
    const store = storeWith(
      [createTextElement({ id: 'high', z_index: 5 }), createTextElement({ id: 'low', z_index: 2 })],
      ['high', 'low'],
    );
    expect(press(store, 'Enter')).toBe<EditorActionName>('editText');
    expect(store.getState().editingId).toBe('low');
    press(store, 'Escape');
    expect(store.getState()).toMatchObject({ editingId: null, selection: [] });
  });

  it('Tab walks the elements in z order and wraps; Ctrl+A selects all; Ctrl+G groups', () => {
    const store = storeWith(
      [createShapeElement({ id: 'top', z_index: 3 }), createShapeElement({ id: 'bottom', z_index: 1 })],
      [],
    );
    press(store, 'Tab');
    expect(store.getState().selection).toEqual(['bottom']);
    press(store, 'Tab');
    press(store, 'Tab');
    expect(store.getState().selection).toEqual(['bottom']);
    press(store, 'a', { ctrl: true });
    press(store, 'g', { ctrl: true });
    expect(new Set(elementsOf(store).map((element) => element.groupId)).size).toBe(1);
    expect(store.getState().message).toEqual({ key: 'editor.msg.grouped', values: { n: 2 } });
  });

  it('arrows and Delete go to the slide strip while it has the focus; deleting the only slide is refused', () => {
    const store = storeWith([createShapeElement({ id: 'a', y: 10 })], ['a']);
    store.getState().set({ stripFocused: true });
    expect(press(store, 'Delete')).toBe('deleteSlide');
    expect(store.getState().deck.slides).toHaveLength(1);
    expect(press(store, 'ArrowDown')).toBe('nextSlide');
    expect(byId(store, 'a').y).toBe(10);
  });
});

describe('typing on a selected text box', () => {
  const text = () => createTextElement({ id: 't' });
  it.each([
    ['a letter starts editing with it', [text()], ['t'], 'H', {}, { editingId: 't', typedText: 'H' }],
    ['a digit too', [text()], ['t'], '3', {}, { editingId: 't', typedText: '3' }],
    ['r keeps rotating', [text()], ['t'], 'r', {}, { editingId: null, rotation: -15 }],
    ['Space keeps the preview', [text()], ['t'], ' ', {}, { editingId: null, previewOpen: true }],
    ['Ctrl with a letter types nothing', [text()], ['t'], 'h', { ctrl: true }, { editingId: null }],
    ['a locked box stays shut', [createTextElement({ id: 't', locked: true })], ['t'], 'H', {}, { editingId: null }],
    ['a shape has no text', [createShapeElement({ id: 't' })], ['t'], 'H', {}, { editingId: null }],
    [
      'two selected boxes are not typed into',
      [text(), createTextElement({ id: 'u' })],
      ['t', 'u'],
      'H',
      {},
      { editingId: null },
    ],
  ])('%s', (_name, elements, selection, key, modifiers, expected) => {
    const store = storeWith(elements, selection);
    const event = { key, ctrlKey: (modifiers as { ctrl?: boolean }).ctrl };
    if (!press(store, key, modifiers)) typeIntoSelection(store, event);
    const state = store.getState();
    const { rotation, ...rest } = expected as { rotation?: number } & Record<string, unknown>;
    expect(state).toMatchObject(rest);
    if (rotation !== undefined) expect(byId(store, 't').rotation).toBe(rotation);
  });
});
