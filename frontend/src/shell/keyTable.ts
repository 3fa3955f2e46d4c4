// The console's key table, read from the action records: which key press runs
// which action, and the text a key is shown with (sheet, rail, button hints).
// Matched only in the console window; Enter and the vertical arrows are left to
// the Bible chapter view inside it.
import { ACTIONS, SHEET_GROUPS, type ActionName, type KeyBinding, type SheetGroup } from './actions';
import type { TranslationKey } from '../ui/i18n/en';

export interface KeyRow extends KeyBinding {
  action: ActionName;
}

export const KEY_TABLE: readonly KeyRow[] = (Object.keys(ACTIONS) as ActionName[]).flatMap((action) => {
  const keys: readonly KeyBinding[] = (ACTIONS[action] as { keys?: readonly KeyBinding[] }).keys ?? [];
  return keys.map((binding) => ({ ...binding, action }));
});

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
export function shortcutOf(action: ActionName): string | null {
  const row = KEY_TABLE.find((candidate) => candidate.action === action);
  return row ? keyText(row).replace(/ \+ /g, '+') : null;
}

/** The key the rail shows beside a workspace: the first key of the action that opens it. */
export function workspaceShortcut(workspace: string): string | null {
  const action = (Object.keys(ACTIONS) as ActionName[]).find(
    (name) => (ACTIONS[name] as { workspace?: string }).workspace === workspace && shortcutOf(name) !== null,
  );
  return action ? shortcutOf(action) : null;
}

export interface SheetRow {
  keys: string;
  description: TranslationKey;
}

const isFunctionKey = (row: KeyRow) => /^F\d{1,2}$/.test(row.key);

/** The shortcut sheet: every keyed action in its group, function keys first within a group. */
export const SHEET: ReadonlyArray<{ title: SheetGroup; rows: SheetRow[] }> = SHEET_GROUPS.map((title) => {
  const rows = KEY_TABLE.filter((row) => (ACTIONS[row.action] as { group?: SheetGroup }).group === title);
  const ordered = [...rows.filter(isFunctionKey), ...rows.filter((row) => !isFunctionKey(row))];
  return {
    title,
    rows: ordered.map((row) => ({ keys: keyText(row), description: row.labelKey ?? ACTIONS[row.action].labelKey })),
  };
});

export interface KeyPress {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
  inChapterView?: boolean;
}

/** The row a key press matches, or null. Letters match in either case (Caps Lock, Shift). */
export function matchKey(press: KeyPress): KeyRow | null {
  if (press.altKey) return null;
  const ctrl = Boolean(press.ctrlKey || press.metaKey);
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  // Shift is part of a letter's meaning only where the row asks for it; "?" needs Shift on most layouts.
  const row = KEY_TABLE.find((candidate) => {
    if (candidate.key !== key || Boolean(candidate.ctrl) !== ctrl) return false;
    if (candidate.shift !== undefined) return candidate.shift === Boolean(press.shiftKey);
    return !(ctrl && press.shiftKey);
  });
  if (!row) return null;
  if (row.chapterYields && press.inChapterView) return null;
  return row;
}
