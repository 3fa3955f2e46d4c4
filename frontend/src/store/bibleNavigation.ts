// The console's Bible navigation: a new version loads its books, a new book its
// chapters, a new chapter its verse numbers. The current choice is kept when
// the new list holds it, else the first entry is taken. Answers that arrive
// after a newer request are dropped.
import { invoke, messageOf } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { writeSessionBibleVersion } from './prefs';
import { reportOperatorWarning } from './warnings';

const bookName = (book: unknown): string =>
  typeof book === 'string' ? book : String((book as { name?: unknown } | null)?.name ?? '');

export function startBibleNavigation(): () => void {
  const tickets = { books: 0, chapters: 0, verses: 0 };

  const loadBooks = (version: string) => {
    const ticket = ++tickets.books;
    invoke('get_books', { version }).then(
      (list) => {
        if (ticket !== tickets.books) return;
        const books = (Array.isArray(list) ? list : []).map(bookName).filter((name) => name.length > 0);
        const current = consoleStore.getState().selectedBook;
        consoleStore.setState({ books, selectedBook: books.includes(current) ? current : (books[0] ?? '') });
        loadChapters();
      },
      (error) => reportOperatorWarning(`Failed to load books: ${messageOf(error)}`),
    );
  };
  const loadChapters = () => {
    const { selectedBook: book, bibleVersion: version } = consoleStore.getState();
    if (!book) return;
    const ticket = ++tickets.chapters;
    invoke('get_chapters', { book, version }).then(
      (list) => {
        if (ticket !== tickets.chapters) return;
        const chapters = Array.isArray(list) ? list : [];
        const current = consoleStore.getState().selectedChapter;
        consoleStore.setState({ chapters, selectedChapter: chapters.includes(current) ? current : (chapters[0] ?? 0) });
        loadVerses();
      },
      (error) => reportOperatorWarning(`Failed to load chapters: ${messageOf(error)}`),
    );
  };
  const loadVerses = () => {
    const { selectedBook: book, selectedChapter: chapter, bibleVersion: version } = consoleStore.getState();
    if (!book || chapter < 1) return;
    const ticket = ++tickets.verses;
    invoke('get_verses_count', { book, chapter, version }).then(
      (list) => ticket === tickets.verses && consoleStore.setState({ verses: Array.isArray(list) ? list : [] }),
      (error) => reportOperatorWarning(`Failed to load verses: ${messageOf(error)}`),
    );
  };

  if (consoleStore.getState().availableVersions.length > 0) loadBooks(consoleStore.getState().bibleVersion);
  return consoleStore.subscribe((state: ConsoleState, previous: ConsoleState) => {
    if (state.availableVersions.length === 0) return;
    if (state.bibleVersion !== previous.bibleVersion) {
      writeSessionBibleVersion(state.bibleVersion);
      loadBooks(state.bibleVersion);
    } else if (state.selectedBook !== previous.selectedBook) loadChapters();
    else if (state.selectedChapter !== previous.selectedChapter) loadVerses();
  });
}
