// The Scripture workspace's selection: the books, chapters and verse numbers of
// the current version, and the book, chapter and verse chosen among them.
import type { Slice } from '../../store/sliceTypes';

declare module '../../store/sliceTypes' {
  interface WorkspaceState extends BibleSlice {}
}

export interface BibleSlice {
  books: string[];
  chapters: number[];
  verses: number[];
  selectedBook: string;
  selectedChapter: number;
  selectedVerse: number;
  selectReference(book: string, chapter: number, verse: number): void;
  /** A new book starts with no chapter and verse chosen. */
  selectBook(book: string): void;
  /** A new chapter starts with no verse chosen. */
  selectChapter(chapter: number): void;
  selectVerse(verse: number): void;
  /** A new book list keeps the chosen book when it holds it, else takes the first. */
  setBooks(books: string[]): void;
  /** A new chapter list keeps the chosen chapter when it holds it, else takes the first. */
  setChapters(chapters: number[]): void;
  setVerses(verses: number[]): void;
}

export const createBibleSlice: Slice<BibleSlice> = (set) => ({
  books: [],
  chapters: [],
  verses: [],
  selectedBook: '',
  selectedChapter: 0,
  selectedVerse: 0,
  selectReference: (book, chapter, verse) =>
    set({ selectedBook: book, selectedChapter: chapter, selectedVerse: verse }),
  selectBook: (book) => set({ selectedBook: book, selectedChapter: 0, selectedVerse: 0 }),
  selectChapter: (chapter) => set({ selectedChapter: chapter, selectedVerse: 0 }),
  selectVerse: (verse) => set({ selectedVerse: verse }),
  setBooks: (books) =>
    set((state) => ({
      books,
      selectedBook: books.includes(state.selectedBook) ? state.selectedBook : (books[0] ?? ''),
    })),
  setChapters: (chapters) =>
    set((state) => ({
      chapters,
      selectedChapter: chapters.includes(state.selectedChapter) ? state.selectedChapter : (chapters[0] ?? 0),
    })),
  setVerses: (verses) => set({ verses }),
});
