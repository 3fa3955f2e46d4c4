import { describe, expect, it } from 'vitest';
import { holdRunnerKeys } from '../workspaces/songs/runnerKeys';
import { keyTable, keyText, matchKey, shortcutSheet, workspaceShortcut, type KeyPress } from './keyTable';
import { installWorkspaces } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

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

  const pressOf = (row: ReturnType<typeof keyTable>[number]): KeyPress => ({
    key: row.key,
    ctrlKey: row.ctrl,
    shiftKey: row.shift,
  });
  const sheetRows = shortcutSheet().flatMap((group) => group.rows);

  // One meaning per key at a time: each console key once on the sheet; a workspace's key
  // is listed in its own group and runs its record while that record is enabled, or
  // always when the console gives the key no meaning of its own (Record, Go Live All).
  it.each(keyTable().map((row) => [row.action, row] as const))(
    '%s: its key is on the sheet and runs it',
    (name, row) => {
      const text = keyText(row);
      expect(sheetRows).toContainEqual({ keys: text, description: row.labelKey ?? row.record.labelKey });
      const sameKey = keyTable().filter((other) => keyText(other) === text);
      expect(sameKey.filter((other) => other.fromWorkspace === row.fromWorkspace)).toHaveLength(1);
      if (!row.fromWorkspace) {
        expect(matchKey(pressOf(row))?.action).toBe(name);
        return;
      }
      const release = holdRunnerKeys(() => true);
      try {
        expect(matchKey(pressOf(row))?.action).toBe(name);
      } finally {
        release();
      }
      expect(matchKey(pressOf(row))?.action).toBe(sameKey.find((other) => !other.fromWorkspace)?.action ?? name);
    },
  );

  it.each([
    ['bible', 'F1'],
    ['settings', 'F9'],
    ['diagnostics', null],
  ])('the rail shows the key that opens %s', (workspace, shortcut) => {
    expect(workspaceShortcut(workspace)).toBe(shortcut);
  });
});
