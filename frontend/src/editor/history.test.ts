import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTextElement } from '../slides/elements';
import { AUTOSAVE_MS } from './autosave';
import { createEditorStore } from './editorStore';
import type { EditorDeck } from './elementOps';

const deck = (): EditorDeck => ({
  id: 'deck-1',
  name: 'Sunday',
  version: 2,
  theme: null,
  masters: null,
  slides: [
    { id: 's1', background: null, elements: [createTextElement({ id: 't1', x: 10 })] },
    { id: 's2', background: null, elements: [] },
  ],
});

describe('history', () => {
  let clock = 0;
  const storeOf = () => createEditorStore(deck(), { write: () => Promise.resolve(), now: () => clock });
  beforeEach(() => {
    clock = 0;
  });

  it('keeps the last 200 states: 199 undos after 250 edits reach the state after edit 51', () => {
    const store = storeOf();
    for (let edit = 1; edit <= 250; edit += 1) {
      clock += 1000;
      store.getState().change({ ...store.getState().deck, name: `edit ${edit}` });
    }
    for (let step = 0; step < 199; step += 1) store.getState().undo();
    expect(store.getState().deck.name).toBe('edit 51');
    store.getState().undo();
    expect(store.getState().deck.name).toBe('edit 51');
    store.getState().redo();
    expect(store.getState().deck.name).toBe('edit 52');
  });

  it('coalesces a burst of one kind and separates commits 700 ms apart', () => {
    const store = storeOf();
    for (let letter = 1; letter <= 30; letter += 1) {
      clock += 100; // three seconds of steady typing
      store.getState().change({ ...store.getState().deck, name: 'N'.repeat(letter) }, { key: 'presentation:name' });
    }
    store.getState().undo();
    expect(store.getState().deck.name).toBe('Sunday');

    const text = (value: number) =>
      store.getState().editElements((elements) => elements.map((element) => ({ ...element, x: value })), {
        key: 'text:t1',
      });
    text(20);
    clock += 700;
    text(30);
    store.getState().undo();
    expect(store.getState().deck.slides[0].elements[0].x).toBe(20);
  });

  it('shares the slides an edit did not touch', () => {
    const store = storeOf();
    const before = store.getState().deck;
    store.getState().editElements((elements) => elements.map((element) => ({ ...element, x: 40 })));
    expect(store.getState().deck.slides[1]).toBe(before.slides[1]);
    expect(store.getState().deck.slides[0]).not.toBe(before.slides[0]);
  });

  it('a change without a step replaces the present deck only', () => {
    const store = storeOf();
    store.getState().editElements((elements) => elements.map((element) => ({ ...element, x: 15 })), { record: false });
    store.getState().editElements((elements) => elements.map((element) => ({ ...element, x: 25 })));
    store.getState().undo();
    expect(store.getState().deck.slides[0].elements[0].x).toBe(10);
  });
});

describe('autosave', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves a change made during a running save 2.5 s after that save', async () => {
    const written: string[] = [];
    let finish: () => void = () => {};
    const store = createEditorStore(deck(), {
      write: (saved) => {
        written.push(saved.name);
        return new Promise<void>((resolve) => (finish = resolve));
      },
    });
    store.getState().change({ ...store.getState().deck, name: 'first' });
    expect(store.getState().saveState).toBe('dirty');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS);
    expect(store.getState().saveState).toBe('saving');

    store.getState().change({ ...store.getState().deck, name: 'second' });
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual(['first']);
    expect(store.getState().saveState).toBe('dirty');

    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS - 1);
    expect(written).toEqual(['first']);
    await vi.advanceTimersByTimeAsync(1);
    expect(written).toEqual(['first', 'second']);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().saveState).toBe('saved');
    expect(store.saver.anySaved).toBe(true);
  });

  it('restarts the timer on every change and reports a failed autosave', async () => {
    const write = vi.fn(() => Promise.reject(new Error('disk full')));
    const store = createEditorStore(deck(), { write });
    store.getState().change({ ...store.getState().deck, name: 'a' });
    await vi.advanceTimersByTimeAsync(2000);
    store.getState().change({ ...store.getState().deck, name: 'b' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(500);
    expect(write).toHaveBeenCalledTimes(1);
    expect(store.getState().saveState).toBe('save-failed');
    expect(store.getState().message?.key).toBe('editor.msg.autoSaveFailed');
    expect(store.saver.anySaved).toBe(false);
  });

  it('Save & Close waits for the running save and then saves the present deck', async () => {
    const written: string[] = [];
    let finish: () => void = () => {};
    const store = createEditorStore(deck(), {
      write: (saved) => {
        written.push(saved.name);
        return written.length === 1 ? new Promise<void>((resolve) => (finish = resolve)) : Promise.resolve();
      },
    });
    store.getState().change({ ...store.getState().deck, name: 'one' });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS);
    store.getState().change({ ...store.getState().deck, name: 'two' });
    const closing = store.saver.saveForClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual(['one']);
    finish();
    expect(await closing).toBe(true);
    expect(written).toEqual(['one', 'two']);
    expect(store.getState().saveState).toBe('saved');
  });
});
