// The console's Bible navigation: a new version loads its books, a new book its
// chapters, a new chapter its verse numbers. The current choice is kept when
// the new list holds it, else the first entry is taken. Answers that arrive
// after a newer request are dropped.
import { invoke, messageOf } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import { writeSessionBibleVersion } from '../../store/prefs';
import { reportOperatorWarning } from '../../store/warnings';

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
        consoleStore.getState().setBooks(books);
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
        consoleStore.getState().setChapters(Array.isArray(list) ? list : []);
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
      (list) => ticket === tickets.verses && consoleStore.getState().setVerses(Array.isArray(list) ? list : []),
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
