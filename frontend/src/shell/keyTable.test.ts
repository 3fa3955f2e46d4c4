import { describe, expect, it } from 'vitest';
import { ACTIONS, type ActionName, type KeyBinding } from './actions';
import { keyText, matchKey, SHEET, workspaceShortcut, type KeyPress } from './keyTable';

describe('key table', () => {
  // How a press is read: case, Shift, Cmd, Alt and the chapter view. Which key runs which
  // action is the action table itself; the sheet test below holds every keyed action to it.
  it.each<[string, KeyPress, string | null]>([
    ['? arrives with Shift', { key: '?', shiftKey: true }, 'toggleShortcuts'],
    ['Enter in the chapter view is left to it', { key: 'Enter', inChapterView: true }, null],
    ['Cmd+G counts as Ctrl+G', { key: 'g', metaKey: true }, 'goLive'],
    ['Ctrl+Shift+X as the layout reports it', { key: 'X', ctrlKey: true, shiftKey: true }, 'clearAll'],
    ['Ctrl+Shift+X with Caps Lock', { key: 'x', ctrlKey: true, shiftKey: true }, 'clearAll'],
    ['Ctrl+X alone is no action', { key: 'x', ctrlKey: true }, null],
    ['Ctrl+Shift+G is not Ctrl+G', { key: 'G', ctrlKey: true, shiftKey: true }, null],
    ['Shift+N is N', { key: 'N', shiftKey: true }, 'stageNextVerse'],
    ['Arrow Down in the chapter view', { key: 'ArrowDown', inChapterView: true }, null],
    ['Arrow Right in the chapter view still navigates', { key: 'ArrowRight', inChapterView: true }, 'navNext'],
    ['Space alone steps the lyric lines', { key: ' ' }, 'lyricNext'],
    ["Alt combinations are the system menu's", { key: 'g', ctrlKey: true, altKey: true }, null],
    ['an unbound letter', { key: 'q' }, null],
  ])('%s', (_name, press, action) => {
    expect(matchKey(press)?.action ?? null).toBe(action);
  });

  const keyed = (Object.keys(ACTIONS) as ActionName[]).flatMap((name) =>
    ((ACTIONS[name] as { keys?: readonly KeyBinding[] }).keys ?? []).map((binding) => [name, binding] as const),
  );

  it.each(keyed)('%s: its key is on the sheet and runs it', (name, binding) => {
    const text = keyText(binding);
    const description = binding.labelKey ?? ACTIONS[name].labelKey;
    const rows = SHEET.flatMap((group) => group.rows);
    expect(rows).toContainEqual({ keys: text, description });
    expect(rows.filter((row) => row.keys === text)).toHaveLength(1);
    const press: KeyPress = { key: binding.key, ctrlKey: binding.ctrl, shiftKey: binding.shift };
    expect(matchKey(press)?.action).toBe(name);
  });

  it.each([
    ['bible', 'F1'],
    ['settings', 'F9'],
    ['diagnostics', null],
  ])('the rail shows the key that opens %s', (workspace, shortcut) => {
    expect(workspaceShortcut(workspace)).toBe(shortcut);
  });
});
