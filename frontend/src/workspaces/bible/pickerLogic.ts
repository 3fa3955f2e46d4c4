// What the quick picker decides, apart from its view: the book suggestions for
// a typed text, the whole reference a book-field entry stands for, and one
// submission (stage, send live on a second Enter within the double-Enter time,
// or the sentence that says why nothing happened).
import type { DisplayItem } from '../../store/backend';
import {
  combineVerseRange,
  foldName,
  parseChapterVerse,
  parseReference,
  type ChapterVerse,
} from '../../store/references';
import type { Verse } from '../../generated/contract';
import { bookAliases } from './bookNames';
import type { Locale } from '../../ui/i18n/translate';

export const DOUBLE_ENTER_MS = 800;
export const MAX_SUGGESTIONS = 7;

const squash = (text: string): string => foldName(text).replace(/\s+/g, '');

/** Books one of whose squashed names contains the squashed text, those with a name
 *  starting with it first. Letter case and accents count for nothing: "genesis" finds
 *  "Génesis"; a book is found by its name in the console's language and in English too. */
export function bookSuggestions(text: string, books: readonly string[], locale: Locale = 'en'): string[] {
  const needle = squash(text.trim());
  if (needle.length === 0) return [];
  const names = new Map<string, string[]>(books.map((book) => [book, []]));
  for (const alias of bookAliases(books, locale)) names.get(alias.book)?.push(squash(alias.name));
  const starting: string[] = [];
  const containing: string[] = [];
  for (const book of books) {
    const squashed = names.get(book) ?? [];
    if (squashed.some((name) => name.startsWith(needle))) starting.push(book);
    else if (squashed.some((name) => name.includes(needle))) containing.push(book);
  }
  return [...starting, ...containing].slice(0, MAX_SUGGESTIONS);
}

/** Whether a space typed after the book text chooses the highlighted book: not while
 *  the space continues a book's name ("1 " of "1 John", "Song " of "Song of Solomon"). */
export function spaceChoosesBook(text: string, books: readonly string[]): boolean {
  const typed = `${foldName(text.trimStart())} `;
  return !books.some((book) => foldName(book).startsWith(typed));
}

export interface WholeReference {
  book: string;
  /** The chapter-and-verse entry written back: chapter:start, or chapter:start-end. */
  entry: string;
}

export function entryText(chapter: number, start: number, end: number): string {
  return `${chapter}:${start}${end > start ? `-${end}` : ''}`;
}

/** A whole reference to one of the listed books, written with its title or with its
 *  name in the console's language or in English ("Marcos 2:1-3" reaches "Mark"), or null. */
export function wholeReference(text: string, books: readonly string[], locale: Locale = 'en'): WholeReference | null {
  const aliases = bookAliases(books, locale);
  const parsed = parseReference(
    text,
    aliases.map((alias) => alias.name),
  );
  const book = parsed ? aliases.find((alias) => alias.name === parsed.book)?.book : undefined;
  return parsed && book ? { book, entry: entryText(parsed.chapter, parsed.startVerse, parsed.endVerse) } : null;
}

/** The typed text cut into a book part and a chapter-and-verse entry at the first
 *  white space after which the rest is an accepted entry ("1 Cor 13:4-7" → "1 Cor", 13:4-7). */
export function splitReference(text: string): { bookPart: string; entry: ChapterVerse } | null {
  const trimmed = text.trim();
  for (const match of trimmed.matchAll(/\s+/g)) {
    const bookPart = trimmed.slice(0, match.index);
    const entry = parseChapterVerse(trimmed.slice((match.index ?? 0) + match[0].length));
    if (entry && /\p{L}/u.test(bookPart)) return { bookPart, entry };
  }
  return null;
}

/** A whole reference whose book the library's reference lookup named (abbreviations
 *  such as "jn" or "1 Cor", and the books of other languages): the lookup answers the
 *  referenced verse first, so its book is taken when its chapter and verse are the
 *  typed ones; the typed chapter and verses make the entry. */
export function referenceFromSearch(
  text: string,
  answer: { results: readonly Verse[]; method: string } | null,
): WholeReference | null {
  const split = splitReference(text);
  const first = answer?.results[0];
  if (!split || !first) return null;
  const { chapter, startVerse, endVerse } = split.entry;
  if (first.chapter !== chapter || first.verse !== startVerse) return null;
  return { book: first.book, entry: entryText(chapter, startVerse, endVerse) };
}

export interface PassageReader {
  getVerse(book: string, chapter: number, verse: number): Promise<Verse | null>;
  getChapter(book: string, chapter: number): Promise<Verse[]>;
}

export type Submission =
  | { kind: 'stage'; item: DisplayItem; lastSubmit: number }
  | { kind: 'live'; item: DisplayItem; lastSubmit: 0 }
  | { kind: 'message'; message: PickerMessage; lastSubmit: 0; failure?: unknown };

/** A sentence of the picker: its translation key and the values it names. */
export interface PickerMessage {
  key: 'picker.range' | 'picker.notFound' | 'picker.loadFailed' | 'picker.referenceHint' | 'picker.chooseBook';
  values?: Record<string, string>;
}

/** One submission of a book and a chapter-and-verse entry at time `now`. */
export async function submitPassage(
  book: string,
  entry: string,
  now: number,
  lastSubmit: number,
  reader: PassageReader,
): Promise<Submission> {
  const range = parseChapterVerse(entry);
  if (!range) return { kind: 'message', message: { key: 'picker.range' }, lastSubmit: 0 };
  const double = lastSubmit > 0 && now - lastSubmit < DOUBLE_ENTER_MS;
  const { chapter, startVerse: start, endVerse: end } = range;
  try {
    const passage =
      end > start
        ? combineVerseRange(await reader.getChapter(book, chapter), start, end)
        : await reader.getVerse(book, chapter, start);
    if (!passage) {
      return {
        kind: 'message',
        message: { key: 'picker.notFound', values: { ref: `${book} ${entryText(chapter, start, end)}` } },
        lastSubmit: 0,
      };
    }
    const item: DisplayItem = { type: 'Verse', data: passage };
    return double ? { kind: 'live', item, lastSubmit: 0 } : { kind: 'stage', item, lastSubmit: now };
  } catch (failure) {
    return { kind: 'message', message: { key: 'picker.loadFailed' }, lastSubmit: 0, failure };
  }
}
