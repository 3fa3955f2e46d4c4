// Bible references typed by the operator ("1 John 3:16-18", "John 3 16"), verse
// ranges made of a chapter's verses, and the rich-text form of plain text.
import type { Verse } from './backend';

export interface ChapterVerse {
  chapter: number;
  startVerse: number;
  endVerse: number;
}

const CHAPTER_VERSE = /^(\d+)(?:\s*[:.]\s*(\d+)|\s+(\d+))?(?:\s*[-–—]\s*(\d+))?$/;

function wholeNumber(text: string | undefined): number | null {
  if (text === undefined) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && value >= 1 ? value : NaN;
}

export function parseChapterVerse(text: string): ChapterVerse | null {
  const match = CHAPTER_VERSE.exec(text.trim());
  if (!match) return null;
  const chapter = wholeNumber(match[1]);
  const start = wholeNumber(match[2] ?? match[3]) ?? 1;
  const end = wholeNumber(match[4]) ?? start;
  if (chapter === null || Number.isNaN(chapter) || Number.isNaN(start) || Number.isNaN(end) || end < start) return null;
  return { chapter, startVerse: start, endVerse: end };
}

/** A book name as typed names compare: lower case, without accents ("Génesis" → "genesis"). */
export function foldName(text: string): string {
  return text
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase();
}

export function parseReference(text: string, books: readonly string[]): (ChapterVerse & { book: string }) | null {
  // Compared folded; a folded name keeps the length of its composed form, so the rest is cut at the same place.
  const trimmed = text.trim().normalize('NFC');
  const folded = foldName(trimmed);
  for (const book of [...books].sort((a, b) => b.length - a.length)) {
    const name = foldName(book.normalize('NFC'));
    if (!folded.startsWith(name)) continue;
    const rest = trimmed.slice(name.length);
    if (!/^\s/.test(rest)) continue;
    const parsed = parseChapterVerse(rest);
    if (parsed) return { book, ...parsed };
  }
  return null;
}

export function combineVerseRange(verses: readonly Verse[], start: number, end: number): Verse | null {
  if (start < 1 || end < start) return null;
  const first = verses.findIndex((verse) => verse.verse === start);
  const last = verses.findIndex((verse) => verse.verse === end);
  if (first < 0 || last < 0 || last < first) return null;
  const range = verses.slice(first, last + 1);
  if (range.some((verse, index) => verse.verse !== start + index) || range.length !== end - start + 1) return null;
  if (range.length === 1) return range[0];
  const rest = { ...range[0] };
  delete rest.split_index;
  delete rest.total_splits;
  return { ...rest, verse_end: end, text: range.map((verse) => `${verse.verse}. ${verse.text.trim()}`).join('\n') };
}

export interface RichDoc {
  type: 'doc';
  content: Array<{ type: 'paragraph'; content?: Array<{ type: 'text'; text: string }> }>;
}

export function textToRichDoc(text: string): RichDoc {
  return {
    type: 'doc',
    content: text
      .split(/\r?\n/)
      .map((line) =>
        line.length > 0 ? { type: 'paragraph', content: [{ type: 'text', text: line }] } : { type: 'paragraph' },
      ),
  };
}
