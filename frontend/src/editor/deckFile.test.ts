import { afterEach, describe, expect, it, vi } from 'vitest';
import { callsOf, installFakeBackend } from '../test/fakeBackend';
import { deckFileName, deckFileText, readDeckFile } from './deckFile';
import { AUTOSAVE_MS } from './autosave';
import { importDeck } from './deckFileActions';
import { createEditorStore } from './editorStore';
import { writeDeck } from './SlideEditor';
import type { EditorDeck } from './elementOps';

const deck = (): EditorDeck => ({
  id: 'deck-1',
  name: 'Easter 2024!',
  version: 2,
  theme: null,
  masters: null,
  slides: [
    {
      id: 's1',
      background: { type: 'image', value: 'backgrounds/cross.jpg' },
      elements: [{ id: 'e1', kind: 'text', x: 1, y: 2, w: 30, h: 10, z_index: 1, groupId: 'g' } as never],
      masterRef: 'm1',
    },
  ],
});

describe('presentation file', () => {
  it('offers the deck name with every other character as "_"', () => {
    expect(deckFileName('Easter 2024!')).toBe('Easter_2024_.quorvane-deck.json');
  });

  it('imports the same file twice as two new decks, ids fresh, groups and masters kept', () => {
    const text = deckFileText(deck(), 1700000000000);
    expect(text).toContain('\n  "version": 2,');
    const first = readDeckFile(text, '/home/op/data');
    const second = readDeckFile(text, '/home/op/data');
    if (!first.ok || !second.ok) throw new Error('the file was refused');
    expect(first.deck.id).not.toBe(second.deck.id);
    expect(first.deck.id).not.toBe('deck-1');
    expect(first.deck.name).toBe('Easter 2024! (Imported)');
    const [slide] = first.deck.slides;
    expect(slide.id).not.toBe('s1');
    expect(slide.masterRef).toBe('m1');
    expect(slide.elements[0].id).not.toBe('e1');
    expect(slide.elements[0].groupId).toBe('g');
  });

  it.each([
    ['null', { ok: false, problem: 'null' }],
    ['{"presentation":{"id":"x"}}', { ok: false, problem: 'missing-fields' }],
    ['[1,2]', { ok: false, problem: 'missing-fields' }],
    ['{"presentation":', { ok: false, problem: 'unreadable' }],
    [`${'['.repeat(200)}${']'.repeat(200)}`, { ok: false, problem: 'too-deep' }],
    [
      JSON.stringify({
        presentation: { id: 'x', slides: [{ elements: [{ kind: 'image', content: '/etc/passwd' }] }] },
      }),
      { ok: false, problem: 'media-outside', path: '/etc/passwd' },
    ],
    [
      JSON.stringify({
        presentation: { id: 'x', slides: [{ background: { type: 'video', value: '../../secret.mp4' } }] },
      }),
      { ok: false, problem: 'media-outside', path: '../../secret.mp4' },
    ],
  ])('refuses %s', (text, expected) => {
    expect(readDeckFile(text, '/home/op/data')).toMatchObject(expected);
  });
});

describe('importing over unsaved edits', () => {
  afterEach(() => vi.useRealTimers());

  it('writes the pending save of the open deck before the imported deck replaces it', async () => {
    vi.useFakeTimers();
    installFakeBackend({
      save_studio_presentation: null,
      'plugin:dialog|open': '/home/op/easter.quorvane-deck.json',
      read_text_file: deckFileText({ ...deck(), id: 'other' }, 0),
    });
    const store = createEditorStore(deck(), { write: writeDeck });
    store.getState().change({ ...store.getState().deck, name: 'Edited just now' });
    await importDeck(store);
    const saved = callsOf('save_studio_presentation').map(
      (call) => (call.args.presentation as { id: string; name: string }).name,
    );
    expect(saved).toEqual(['Edited just now']);
    expect(store.getState().deck.name).toBe('Easter 2024! (Imported)');
    expect(store.getState().message?.key).toBe('editor.msg.imported');
    store.getState().undo();
    expect(store.getState().deck.name).toBe('Edited just now');
  });

  // Each save of the open deck answers in turn; `autosaveFirst` lets the autosave try once before the import.
  it.each([
    { edits: 'waiting for the autosave, whose save fails', autosaveFirst: false, saves: ['fail'], imported: false },
    { edits: 'whose autosave failed, failing again', autosaveFirst: true, saves: ['fail', 'fail'], imported: false },
    { edits: 'whose autosave failed, saved now', autosaveFirst: true, saves: ['fail', 'ok'], imported: true },
  ])('edits $edits: imported only once they are on disk', async ({ autosaveFirst, saves, imported }) => {
    vi.useFakeTimers();
    const answers = [...saves];
    installFakeBackend({
      save_studio_presentation: () => {
        if (answers.shift() === 'fail') throw new Error('disk full');
        return null;
      },
      'plugin:dialog|open': '/home/op/easter.quorvane-deck.json',
      read_text_file: deckFileText({ ...deck(), id: 'other' }, 0),
    });
    const store = createEditorStore(deck(), { write: writeDeck });
    store.getState().change({ ...store.getState().deck, name: 'Edited just now' });
    if (autosaveFirst) {
      await vi.advanceTimersByTimeAsync(AUTOSAVE_MS);
      expect(store.getState().saveState).toBe('save-failed');
    }
    await importDeck(store);
    expect(callsOf('save_studio_presentation')).toHaveLength(saves.length);
    const state = store.getState();
    if (imported) {
      expect(state.deck.name).toBe('Easter 2024! (Imported)');
      expect(state.message?.key).toBe('editor.msg.imported');
    } else {
      expect(state.deck).toMatchObject({ id: 'deck-1', name: 'Edited just now' });
      expect(state.revision).toBe(1);
      expect(state.saveState).toBe('save-failed');
      expect(state.message?.key).toBe('editor.msg.saveFailed');
    }
  });
});
