// The reading commands the Scripture workspace, its picker and the Insert
// Scripture dialog call, typed by the generated contract.
import type { Verse, VerseSearchResult } from '../../generated/contract';
import { invoke } from '../../store/backend';
import type { PassageReader } from './pickerLogic';

export const getChapter = async (book: string, chapter: number, version: string): Promise<Verse[]> => {
  const list = await invoke('get_chapter', { book, chapter, version });
  return Array.isArray(list) ? list : [];
};

export const getVerse = (book: string, chapter: number, verse: number, version: string): Promise<Verse | null> =>
  invoke('get_verse', { book, chapter, verse, version });

export const getNextVerse = (book: string, chapter: number, verse: number, version: string): Promise<Verse | null> =>
  invoke('get_next_verse', { book, chapter, verse, version });

export const getPrevVerse = (book: string, chapter: number, verse: number, version: string): Promise<Verse | null> =>
  invoke('get_prev_verse', { book, chapter, verse, version });

export const searchVerses = (query: string, version: string): Promise<VerseSearchResult> =>
  invoke('search_semantic_query', { query, version });

export function passageReader(version: string): PassageReader {
  return {
    getVerse: (book, chapter, verse) => getVerse(book, chapter, verse, version),
    getChapter: (book, chapter) => getChapter(book, chapter, version),
  };
}
