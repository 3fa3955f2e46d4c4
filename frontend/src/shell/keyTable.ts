// The console's key table: which key press runs which action. Matched only in
// the console window; Enter and the vertical arrows are left to the Bible
// chapter view inside it.
import type { ActionName } from './actions';

export interface KeyRow {
  /** The key as KeyboardEvent.key reports it (letters in lower case). */
  key: string;
  ctrl?: boolean;
  shift?: boolean;
  action: ActionName;
  /** Whether the press is marked handled: 'always', or 'ran' (only when the action had something to do). */
  prevent: 'always' | 'ran' | 'never';
  /** Ignored inside the chapter view (data-keyboard-scope="chapter"). */
  chapterYields?: boolean;
}

export const KEY_TABLE: readonly KeyRow[] = [
  { key: '?', action: 'toggleShortcuts', prevent: 'always' },
  { key: 'Escape', action: 'escape', prevent: 'always' },
  { key: 'Enter', action: 'goLive', prevent: 'ran', chapterYields: true },
  { key: 'g', ctrl: true, action: 'goLive', prevent: 'always' },
  { key: 'l', ctrl: true, action: 'clearLive', prevent: 'always' },
  { key: 'x', ctrl: true, shift: true, action: 'clearAll', prevent: 'always' },
  { key: 'o', ctrl: true, action: 'toggleOutput', prevent: 'always' },
  { key: 'b', ctrl: true, action: 'toggleBlackout', prevent: 'always' },
  { key: 't', ctrl: true, action: 'toggleLiveTools', prevent: 'always' },
  { key: 's', ctrl: true, action: 'openSettings', prevent: 'always' },
  { key: 'F1', action: 'openBible', prevent: 'always' },
  { key: 'F2', action: 'openSongs', prevent: 'always' },
  { key: 'F3', action: 'openMedia', prevent: 'always' },
  { key: 'F4', action: 'openStudio', prevent: 'always' },
  { key: 'F5', action: 'openLtDesigner', prevent: 'always' },
  { key: 'F6', action: 'openSchedule', prevent: 'always' },
  { key: 'F7', action: 'openProps', prevent: 'always' },
  { key: 'F8', action: 'openCamera', prevent: 'always' },
  { key: 'F9', action: 'openSettings', prevent: 'always' },
  { key: 'n', action: 'stageNextVerse', prevent: 'ran' },
  { key: 'n', ctrl: true, action: 'nextVerseLive', prevent: 'always' },
  { key: 'ArrowRight', action: 'navNext', prevent: 'ran' },
  { key: 'ArrowLeft', action: 'navPrev', prevent: 'ran' },
  { key: 'Home', action: 'navFirst', prevent: 'ran' },
  { key: 'End', action: 'navLast', prevent: 'ran' },
  { key: 'ArrowDown', action: 'scheduleNext', prevent: 'always', chapterYields: true },
  { key: 'ArrowUp', action: 'schedulePrev', prevent: 'always', chapterYields: true },
  { key: ' ', ctrl: true, action: 'toggleLowerThird', prevent: 'always' },
  { key: 'PageDown', action: 'lyricNext', prevent: 'ran' },
  { key: 'PageUp', action: 'lyricPrev', prevent: 'ran' },
  { key: 'k', action: 'mediaPlayPause', prevent: 'ran' },
  { key: 'r', action: 'mediaRestart', prevent: 'ran' },
  { key: 'm', action: 'mediaMute', prevent: 'ran' },
];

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
