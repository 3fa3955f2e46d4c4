import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Verse } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { callsOf, deferred, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { QuickBiblePicker } from './QuickBiblePicker';

const verse = (book: string, chapter: number, n: number): Verse => ({
  book,
  chapter,
  verse: n,
  text: `text of ${book} ${chapter}:${n}`,
  version: 'KJV',
});
const BOOKS = ['Genesis', 'John', '1 John', '1 Corinthians'];

function setup() {
  installFakeBackend({
    get_verse: (args: { book: string; chapter: number; verse: number }) => verse(args.book, args.chapter, args.verse),
    get_chapter: (args: { book: string; chapter: number }) =>
      [1, 2, 3, 4, 5, 6, 7, 8].map((n) => verse(args.book, args.chapter, n)),
    search_semantic_query: (args: { query: string }) =>
      args.query === 'jn 3 16'
        ? { method: 'reference', results: [verse('John', 3, 16)] }
        : { method: 'keyword', results: [verse('Genesis', 1, 1)] },
  });
  const staged: DisplayItem[] = [];
  const live: DisplayItem[] = [];
  render(<QuickBiblePicker books={BOOKS} version="KJV" onStage={(i) => staged.push(i)} onLive={(i) => live.push(i)} />);
  return { staged, live };
}

const label = (item: DisplayItem | undefined) => {
  const data = item?.data as unknown as Verse | undefined;
  return data ? `${data.book} ${data.chapter}:${data.verse}${data.verse_end ? `-${data.verse_end}` : ''}` : '';
};
const settle = () => act(() => new Promise((done) => setTimeout(done, 60)));

describe('quick picker keyboard flow', () => {
  it('an abbreviated reference stages on Enter and goes live on a second Enter within 800 ms', async () => {
    // The picker's clock is the test's: on a busy machine the waits below can outlast the
    // 800 ms, and the second Enter must still count as pressed 300 ms after the first.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    const { staged, live } = setup();
    fireEvent.change(screen.getByTestId('picker-book'), { target: { value: 'jn 3 16' } });
    fireEvent.keyDown(screen.getByTestId('picker-book'), { key: 'Enter' });
    await settle();
    expect(staged.map(label)).toEqual(['John 3:16']);
    expect(screen.getByTestId('picker-chip').textContent).toContain('John');
    const entry = screen.getByTestId('picker-entry') as HTMLInputElement;
    expect(entry.value).toBe('3:16');
    await waitFor(() => expect(document.activeElement).toBe(entry));
    vi.setSystemTime(1_000_300);
    fireEvent.keyDown(entry, { key: 'Enter' });
    await settle();
    expect(live.map(label)).toEqual(['John 3:16']);
    expect(screen.queryByTestId('picker-chip')).toBeNull();
    // The next reference starts in the book field, not in the entry with no book.
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('picker-book')));
  });

  it('a second Enter pressed while the verse is still being read sends it live', async () => {
    const held = deferred<Verse>();
    const { staged, live } = setup();
    installFakeBackend({ get_verse: () => held.promise });
    const book = screen.getByTestId('picker-book');
    fireEvent.change(book, { target: { value: 'John' } });
    fireEvent.keyDown(book, { key: ' ' });
    const entry = screen.getByTestId('picker-entry');
    fireEvent.change(entry, { target: { value: '3:16' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    fireEvent.keyDown(entry, { key: 'Enter' });
    held.resolve(verse('John', 3, 16));
    await settle();
    expect(staged.map(label)).toEqual(['John 3:16']);
    expect(live.map(label)).toEqual(['John 3:16']);
  });

  it("in Spanish takes the hint's own example with an English translation open", async () => {
    window.localStorage.setItem('pref_locale', 'es');
    try {
      installFakeBackend({
        get_chapter: (args: { book: string; chapter: number }) =>
          [1, 2, 3, 4].map((n) => verse(args.book, args.chapter, n)),
        search_semantic_query: () => ({ method: 'keyword', results: [] }),
      });
      const staged: DisplayItem[] = [];
      render(
        <LocaleProvider>
          <QuickBiblePicker books={['Mark', 'John']} version="KJV" onStage={(i) => staged.push(i)} onLive={() => {}} />
        </LocaleProvider>,
      );
      fireEvent.change(screen.getByTestId('picker-book'), { target: { value: 'Marcos 2:1-3' } });
      fireEvent.keyDown(screen.getByTestId('picker-book'), { key: 'Enter' });
      await settle();
      expect(screen.queryByTestId('picker-message')).toBeNull();
      expect(staged.map(label)).toEqual(['Mark 2:1-3']);
    } finally {
      window.localStorage.removeItem('pref_locale');
    }
  });

  it('a passage of another book right after a stage is staged, not sent live', async () => {
    const { staged, live } = setup();
    const book = screen.getByTestId('picker-book');
    fireEvent.change(book, { target: { value: 'John 3:16' } });
    fireEvent.keyDown(book, { key: 'Enter' });
    await settle();
    fireEvent.keyDown(screen.getByTestId('picker-entry'), { key: 'Escape' });
    await settle();
    const next = screen.getByTestId('picker-book');
    fireEvent.change(next, { target: { value: 'Genesis 1:1' } });
    fireEvent.keyDown(next, { key: 'Enter' });
    await settle();
    expect(staged.map(label)).toEqual(['John 3:16', 'Genesis 1:1']);
    expect(live).toEqual([]);
  });

  it('Enter in the entry with no book reads it as a whole reference, or says a book is needed', async () => {
    const { staged } = setup();
    const entry = screen.getByTestId('picker-entry');
    fireEvent.keyDown(entry, { key: 'Enter' });
    expect(screen.getByTestId('picker-message').textContent).toMatch(/^Choose a book first/);
    fireEvent.change(entry, { target: { value: 'John 3:16' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    await settle();
    expect(staged.map(label)).toEqual(['John 3:16']);
  });

  it('a whole reference with a listed book stages its range from the chapter', async () => {
    const { staged } = setup();
    fireEvent.change(screen.getByTestId('picker-book'), { target: { value: '1 Corinthians 13:4-7' } });
    fireEvent.keyDown(screen.getByTestId('picker-book'), { key: 'Enter' });
    await settle();
    expect(staged.map(label)).toEqual(['1 Corinthians 13:4-7']);
    expect(callsOf('search_semantic_query')).toHaveLength(0);
  });

  it('suggestions: arrows move, Tab chooses, Escape in the entry removes the chip', async () => {
    setup();
    const book = screen.getByTestId('picker-book');
    fireEvent.change(book, { target: { value: 'jo' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['John', '1 John']);
    fireEvent.keyDown(book, { key: 'ArrowDown' });
    fireEvent.keyDown(book, { key: 'ArrowDown' });
    fireEvent.keyDown(book, { key: 'Tab' });
    expect(screen.getByTestId('picker-chip').textContent).toContain('1 John');
    fireEvent.keyDown(screen.getByTestId('picker-entry'), { key: 'Escape' });
    expect(screen.queryByTestId('picker-chip')).toBeNull();
  });

  it('typing a whole reference: a space after a book number continues the name, after a name chooses it', async () => {
    const { staged } = setup();
    const book = screen.getByTestId('picker-book');
    fireEvent.change(book, { target: { value: '1' } });
    fireEvent.keyDown(book, { key: ' ' });
    expect(screen.queryByTestId('picker-chip')).toBeNull();
    fireEvent.change(book, { target: { value: '1 cor' } });
    fireEvent.keyDown(book, { key: ' ' });
    expect(screen.getByTestId('picker-chip').textContent).toContain('1 Corinthians');
    const entry = screen.getByTestId('picker-entry');
    expect(document.activeElement).toBe(entry);
    fireEvent.change(entry, { target: { value: '13:4-7' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    await settle();
    expect(staged.map(label)).toEqual(['1 Corinthians 13:4-7']);
  });

  it('text that is no reference shows the reference hint; a bad entry shows the range sentence', async () => {
    const { staged } = setup();
    const book = screen.getByTestId('picker-book');
    fireEvent.change(book, { target: { value: 'love one another' } });
    fireEvent.keyDown(book, { key: 'Enter' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Use a Bible reference like Mark 2:1-3.');
    fireEvent.change(book, { target: { value: 'gen' } });
    fireEvent.keyDown(book, { key: 'Enter' });
    const entry = screen.getByTestId('picker-entry');
    fireEvent.change(entry, { target: { value: '2:5-3' } });
    fireEvent.keyDown(entry, { key: 'Enter' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Enter a chapter and verse range, such as 2:1-3.');
    expect(staged).toEqual([]);
  });
});
