// The library's search, prepared once per list: each song's search text is made once,
// and a query that extends the last one (the next keystroke) looks only among the songs
// the last one kept. With whole songs it gives the matches of filterSongs in the same
// order; a list without lyrics is searched in what its records hold (listingSearchText).
import type { Song, SongListing } from '../generated/contract';
import { songSearchText } from './songFunctions';

/** The words a list record without lyrics holds, lower-cased: the title, then the author,
 *  copyright, CCLI and key where given, as songSearchText begins. */
export function listingSearchText(song: SongListing): string {
  return [song.title, song.author, song.copyright, song.ccli, song.key]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ')
    .toLowerCase();
}

export class SongSearchIndex<Record extends SongListing> {
  private readonly m_songs: readonly Record[];
  private readonly m_textOf: (song: Record) => string;
  private m_texts: string[] | null = null;
  private m_lastQuery = '';
  private m_lastMatches: number[] = [];

  constructor(songs: readonly Record[], textOf: (song: Record) => string) {
    this.m_songs = songs;
    this.m_textOf = textOf;
  }

  /** The songs whose search text holds the trimmed, lower-cased query; the list itself for
   *  an empty one. */
  filter(query: string): readonly Record[] {
    const wanted = query.trim().toLowerCase();
    if (wanted === '') return this.m_songs;
    const texts = this.texts();
    const narrowing = this.m_lastQuery !== '' && wanted.includes(this.m_lastQuery);
    const candidates = narrowing ? this.m_lastMatches : null;
    const matches: number[] = [];
    if (candidates) {
      for (const at of candidates) if (texts[at].includes(wanted)) matches.push(at);
    } else {
      for (let at = 0; at < texts.length; at++) if (texts[at].includes(wanted)) matches.push(at);
    }
    this.m_lastQuery = wanted;
    this.m_lastMatches = matches;
    return matches.map((at) => this.m_songs[at]);
  }

  /** Makes the search texts ahead of the first keystroke (called when the page is idle). */
  prepare(): void {
    this.texts();
  }

  /** The search texts, made on the first search (or `prepare`) rather than when the list opens. */
  private texts(): string[] {
    this.m_texts ??= this.m_songs.map(this.m_textOf);
    return this.m_texts;
  }
}

// Kept per song record across lists: the store replaces a record when the song changes.
const searchTexts = new WeakMap<Song, string>();

/** songSearchText of a whole song, made once per record. */
export function wholeSongSearchText(song: Song): string {
  let text = searchTexts.get(song);
  if (text === undefined) {
    text = songSearchText(song);
    searchTexts.set(song, text);
  }
  return text;
}
