// The chapter reader's rules apart from its view: which rows are staged, live or
// selected, the double Enter on a row, the text size, and the verse "Stage next"
// and "Go live next" start from.
import type { Verse } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { DOUBLE_ENTER_MS } from './pickerLogic';

export const FONT_SIZE_KEY = 'pref_chapterViewFontSize';
export const MIN_FONT_SIZE = 10;
export const MAX_FONT_SIZE = 20;
export const DEFAULT_FONT_SIZE = 12;
export const SELECTION_GUARD_MS = 100;
export const COPIED_MS = 1500;

/** The stored text size: a number read back as at least 12, else the default. */
export function readFontSize(stored: string | null): number {
  const value = stored === null ? NaN : Number(stored);
  if (!Number.isFinite(value)) return DEFAULT_FONT_SIZE;
  return Math.min(MAX_FONT_SIZE, Math.max(DEFAULT_FONT_SIZE, Math.round(value)));
}

export const stepFontSize = (size: number, step: 1 | -1): number =>
  Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size + step));

export interface OpenChapter {
  book: string;
  chapter: number;
  version: string;
}

/** The verse an item shows, when it is a verse. */
export function verseOf(item: DisplayItem | null | undefined): Verse | null {
  return item && item.type === 'Verse' ? item.data : null;
}

/** Whether the item is a verse of this chapter and translation whose range holds the row. */
export function itemHoldsRow(item: DisplayItem | null, row: Verse): boolean {
  const verse = verseOf(item);
  if (!verse || verse.book !== row.book || verse.chapter !== row.chapter) return false;
  if ((verse.version ?? row.version) !== row.version) return false;
  const end = verse.verse_end ?? verse.verse;
  return row.verse >= verse.verse && row.verse <= end;
}

/** Whether the item is a verse of the open chapter (book and chapter). */
export function inChapter(item: DisplayItem | null, open: OpenChapter | null): Verse | null {
  const verse = verseOf(item);
  return verse && open && verse.book === open.book && verse.chapter === open.chapter ? verse : null;
}

/** The verse "Stage next" (prefer staged) or "Go live next" (prefer live) steps from. */
export function nextBase(
  preferLive: boolean,
  staged: DisplayItem | null,
  live: DisplayItem | null,
  open: OpenChapter | null,
  rows: readonly Verse[],
): Verse | null {
  const [first, second] = preferLive ? [live, staged] : [staged, live];
  return inChapter(first, open) ?? inChapter(second, open) ?? rows[rows.length - 1] ?? null;
}

export interface LastEnter {
  at: number;
  verse: number;
}

/** Enter on a row: send live when the same row had an Enter less than 800 ms ago. */
export function enterOnRow(last: LastEnter | null, verse: number, now: number): 'stage' | 'live' {
  return last !== null && last.verse === verse && now - last.at < DOUBLE_ENTER_MS ? 'live' : 'stage';
}

/** The row an arrow moves to: from no selection Down takes the first row and Up the
 *  last; null means the step leaves the chapter (past its first or last row). */
export function arrowTarget(selected: number, count: number, step: 1 | -1): number | null {
  if (count === 0) return null;
  if (selected < 0) return step === 1 ? 0 : count - 1;
  const target = selected + step;
  return target < 0 || target >= count ? null : target;
}

export const verseItem = (verse: Verse): DisplayItem => ({ type: 'Verse', data: verse });

export function referenceText(verse: Verse): string {
  const end = verse.verse_end !== undefined && verse.verse_end > verse.verse ? `-${verse.verse_end}` : '';
  return `${verse.book} ${verse.chapter}:${verse.verse}${end}`;
}
