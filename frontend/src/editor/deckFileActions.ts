// Export and import of the presentation file through the native dialogs and the
// core's text-file commands. Every failure reaches the operator as a toast.
import { invoke, invokeShell, messageOf } from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import { deckFileName, deckFileText, readDeckFile, type DeckFileReading } from './deckFile';
import type { EditorStore } from './editorStore';

const EXPORT_FILTER = { name: 'Quorvane Deck File', extensions: ['json'] };
const IMPORT_FILTER = { name: 'Quorvane Deck Files', extensions: ['json'] };

export async function exportDeck(store: EditorStore, title?: string): Promise<void> {
  const { deck, say } = store.getState();
  try {
    const path = await invokeShell('plugin:dialog|save', {
      ...(title ? { title } : {}),
      defaultPath: deckFileName(deck.name),
      filters: [EXPORT_FILTER],
    });
    if (path === null) return;
    await invoke('write_text_file', { path, content: deckFileText(deck, Date.now()) });
    say('editor.msg.exported');
  } catch (error) {
    say('editor.msg.exportFailed', { error: messageOf(error) });
  }
}

function sayProblem(store: EditorStore, reading: Exclude<DeckFileReading, { ok: true }>): void {
  const { say } = store.getState();
  switch (reading.problem) {
    case 'unreadable':
      return say('editor.msg.importFailed', { error: reading.error });
    case 'null':
      return say('editor.msg.fileUnparsable');
    case 'missing-fields':
      return say('editor.msg.fileMissingFields');
    case 'too-deep':
      return say('editor.msg.fileTooDeep');
    case 'media-outside':
      return say('editor.msg.fileMediaOutside', { path: reading.path });
  }
}

export async function importDeck(store: EditorStore, title?: string): Promise<void> {
  const { say } = store.getState();
  let text: string;
  try {
    const chosen = await invokeShell('plugin:dialog|open', {
      ...(title ? { title } : {}),
      multiple: false,
      filters: [IMPORT_FILTER],
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof path !== 'string' || !path) return;
    text = await invoke('read_text_file', { path });
  } catch (error) {
    say('editor.msg.importFailed', { error: messageOf(error) });
    return;
  }
  const reading = readDeckFile(text, consoleStore.getState().appDataDir);
  if (!reading.ok) {
    sayProblem(store, reading);
    return;
  }
  // The open deck's edits not yet on disk are written first, under its own id; when that
  // save fails the import stops, the saver having said so, and the edits stay as they are.
  if (!(await store.saver.flush())) return;
  store.getState().replaceDeck(reading.deck);
  say('editor.msg.imported');
}
