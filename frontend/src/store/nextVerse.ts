// The verse after a live verse, for the console's "next" line, asked of the back end
// once per verse: the live item is written more than once per take (the take's
// answer, then the core's event), so the answer is shared by the verse's key. The
// verse a take stages next is the back end's own rule.
import { invoke, type Verse } from './backend';

let last: { key: string; answer: Promise<Verse | null> } | null = null;

/** The key of the verse a lookup starts from: the same key asks the same question. */
export function nextVerseKey(verse: Verse, version: string): string {
  return `${verse.book}|${verse.chapter}|${verse.verse_end ?? verse.verse}|${verse.version ?? version}`;
}

/** The verse after `verse` (in its own version, else `version`); a failed lookup is asked again next time. */
export function nextVerseAfter(verse: Verse, version: string): Promise<Verse | null> {
  const key = nextVerseKey(verse, version);
  if (last?.key === key) return last.answer;
  const answer = invoke('get_next_verse', {
    book: verse.book,
    chapter: verse.chapter,
    verse: verse.verse_end ?? verse.verse,
    version: verse.version ?? version,
  });
  const entry = { key, answer };
  last = entry;
  answer.catch(() => {
    if (last === entry) last = null;
  });
  return answer;
}

/** Forgets the shared answer (tests, between cases). */
export function forgetNextVerse(): void {
  last = null;
}
