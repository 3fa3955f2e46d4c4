// The console's key table, read from the action records: which key press runs
// which action, and the text a key is shown with (sheet, rail, button hints).
// Matched only in the console window; Enter and the vertical arrows are left to
// the Bible chapter view inside it. A workspace's own records (its registry entry's
// actions) come first: while one is enabled its key is its own, else the key keeps
// the console's meaning; a key that only a workspace gives (Record, Go Live All) stays
// its record's, which then has nothing to do.
import { SHEET_GROUPS, type ActionRecord, type KeyBinding, type SheetGroup } from './actionDoor';
import { ACTIONS } from './actions';
import { consoleStore, type ConsoleState } from '../store/consoleStore';
import type { TranslationKey } from '../ui/i18n/en';
import { workspaceTable, type WorkspaceDefinition } from './workspaceTable';

export interface KeyRow extends KeyBinding {
  /** The action's name: a console action's, or a workspace's own. */
  action: string;
  record: ActionRecord;
  /** Whether a workspace gives the record (its key gives way while it is not enabled). */
  fromWorkspace: boolean;
}

const rowsOf = (records: Readonly<Record<string, ActionRecord>>, fromWorkspace: boolean): KeyRow[] =>
  Object.entries(records).flatMap(([action, record]) =>
    (record.keys ?? []).map((binding) => ({ ...binding, action, record, fromWorkspace })),
  );

let built: { from: readonly WorkspaceDefinition[]; rows: readonly KeyRow[] } | null = null;

/** Every keyed row: the installed workspaces' own first, then the console's. */
export function keyTable(): readonly KeyRow[] {
  const workspaces = workspaceTable();
  if (built?.from !== workspaces) {
    const rows = [
      ...workspaces.flatMap((workspace) => rowsOf(workspace.actions ?? {}, true)),
      ...rowsOf(ACTIONS, false),
    ];
    built = { from: workspaces, rows };
  }
  return built.rows;
}

const KEY_NAMES: Record<string, string> = {
  Escape: 'ESC',
  ArrowDown: '↓',
  ArrowUp: '↑',
  ArrowRight: '→',
  ArrowLeft: '←',
  PageDown: 'Page Down',
  PageUp: 'Page Up',
  ' ': 'Space',
};

/** A key as people write it: "Ctrl + Shift + X", "ESC", "↓", "N". */
export function keyText(binding: Pick<KeyBinding, 'key' | 'ctrl' | 'shift'>): string {
  const name = KEY_NAMES[binding.key] ?? (binding.key.length === 1 ? binding.key.toUpperCase() : binding.key);
  return [binding.ctrl ? 'Ctrl' : null, binding.shift ? 'Shift' : null, name].filter(Boolean).join(' + ');
}

/** The first key of an action as one word ("F1", "Ctrl+T"), for hints beside buttons; null without keys. */
export function shortcutOf(action: string): string | null {
  const row = keyTable().find((candidate) => candidate.action === action);
  return row ? keyText(row).replace(/ \+ /g, '+') : null;
}

/** The key the rail shows beside a workspace: the first key of the action that opens it. */
export function workspaceShortcut(workspace: string): string | null {
  const action = Object.keys(ACTIONS).find(
    (name) =>
      (ACTIONS[name as keyof typeof ACTIONS] as ActionRecord).workspace === workspace && shortcutOf(name) !== null,
  );
  return action ? shortcutOf(action) : null;
}

export interface SheetRow {
  keys: string;
  description: TranslationKey;
}

const isFunctionKey = (row: KeyRow) => /^F\d{1,2}$/.test(row.key);

/** The shortcut sheet: every keyed action in its group, function keys first within a group. */
export function shortcutSheet(): Array<{ title: SheetGroup; rows: SheetRow[] }> {
  const table = keyTable();
  return SHEET_GROUPS.map((title) => {
    const rows = table.filter((row) => row.record.group === title);
    const ordered = [...rows.filter(isFunctionKey), ...rows.filter((row) => !isFunctionKey(row))];
    return {
      title,
      rows: ordered.map((row) => ({ keys: keyText(row), description: row.labelKey ?? row.record.labelKey })),
    };
  });
}

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
  inChapterView?: boolean;
}

/** The row a key press matches, or null. Letters match in either case (Caps Lock, Shift).
 *  A workspace's row goes before the console's only while its record is enabled in `state`. */
export function matchKey(press: KeyPress, state: ConsoleState = consoleStore.getState()): KeyRow | null {
  if (press.altKey) return null;
  const ctrl = Boolean(press.ctrlKey || press.metaKey);
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  // Shift is part of a letter's meaning only where the row asks for it; "?" needs Shift on most layouts.
  const pressed = (candidate: KeyRow) => {
    if (candidate.key !== key || Boolean(candidate.ctrl) !== ctrl) return false;
    if (candidate.shift !== undefined) return candidate.shift === Boolean(press.shiftKey);
    return !(ctrl && press.shiftKey);
  };
  const giving = (candidate: KeyRow) => !candidate.fromWorkspace || (candidate.record.enabled?.(state) ?? true);
  const table = keyTable();
  const row = table.find((candidate) => pressed(candidate) && giving(candidate)) ?? table.find(pressed) ?? null;
  if (!row) return null;
  if (row.chapterYields && press.inChapterView) return null;
  return row;
}
