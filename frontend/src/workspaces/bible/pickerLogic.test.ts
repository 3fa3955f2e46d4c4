import { describe, expect, it } from 'vitest';
import type { Verse } from '../../generated/contract';
import {
  bookSuggestions,
  referenceFromSearch,
  spaceChoosesBook,
  submitPassage,
  wholeReference,
  type PassageReader,
} from './pickerLogic';

const BOOKS = [
  'Genesis',
  'Exodus',
  'Song of Solomon',
  'John',
  'Acts',
  '1 Corinthians',
  '2 Corinthians',
  '1 John',
  '2 John',
  '3 John',
  'Jude',
];

describe('book suggestions', () => {
  it.each([
    ['song', ['Song of Solomon']],
    ['ofsol', ['Song of Solomon']],
    ['  JO ', ['John', '1 John', '2 John', '3 John']],
    ['john', ['John', '1 John', '2 John', '3 John']],
    ['1 jo', ['1 John']],
    ['co', ['1 Corinthians', '2 Corinthians']],
    ['', []],
    ['   ', []],
    ['xyz', []],
  ])('%j suggests %j', (text, expected) => {
    expect(bookSuggestions(text, BOOKS)).toEqual(expected);
  });

  it.each([
    ['genesis', ['Génesis']],
    ['GÉN', ['Génesis']],
    ['exodo', ['Éxodo']],
  ])('%j finds the accented title %j', (text, expected) => {
    expect(bookSuggestions(text, ['Génesis', 'Éxodo', 'Cantares'])).toEqual(expected);
  });

  it('puts the books starting with the text first and shows at most seven', () => {
    const many = ['Bee', 'Abe', 'Be1', 'Cbe', 'Be2', 'Be3', 'Be4', 'Be5', 'Be6'];
    expect(bookSuggestions('be', many)).toEqual(['Bee', 'Be1', 'Be2', 'Be3', 'Be4', 'Be5', 'Be6']);
  });
});

describe('a space typed after the book text', () => {
  it.each([
    ['1', false],
    ['Song', false],
    ['song of', false],
    ['Song of Solomon', true],
    ['John', true],
    ['1 John', true],
    ['Gen', true],
  ])('after %j chooses the book: %s', (text, chooses) => {
    expect(spaceChoosesBook(text, BOOKS)).toBe(chooses);
  });
});

describe('whole references typed in the book field', () => {
  it.each([
    ['1 John 3:16', { book: '1 John', entry: '3:16' }],
    ['john 3 16', { book: 'John', entry: '3:16' }],
    ['John 3:16-18', { book: 'John', entry: '3:16-18' }],
    ['1 Corinthians 13.4 – 7', { book: '1 Corinthians', entry: '13:4-7' }],
    ['Song of Solomon 2', { book: 'Song of Solomon', entry: '2:1' }],
    ['John 3:16–18', { book: 'John', entry: '3:16-18' }],
    ['John 3:16—18', { book: 'John', entry: '3:16-18' }],
    ['Genesis 1:1', { book: 'Genesis', entry: '1:1' }],
    ['génesis 1:1', { book: 'Genesis', entry: '1:1' }],
    ['John 2:5-3', null],
    ['jn 3 16', null],
    ['John', null],
  ])('%j', (text, expected) => {
    expect(wholeReference(text, BOOKS)).toEqual(expected);
  });
});

describe('book names in the console language and in English, for every translation', () => {
  const english = ['Psalms', 'Isaiah', 'Mark', 'John', '1 John', 'Jude', 'Revelation', 'Odes'];
  const spanish = ['Salmos', 'Isaías', 'Marcos', 'Juan', '1 Juan', 'Judas', 'Apocalipsis'];
  it.each([
    ['es', english, 'Marcos 2:1-3', { book: 'Mark', entry: '2:1-3' }],
    ['es', english, 'Juan 3:16-18', { book: 'John', entry: '3:16-18' }],
    ['es', english, '1 juan 4:8', { book: '1 John', entry: '4:8' }],
    ['es', english, 'Salmo 23', { book: 'Psalms', entry: '23:1' }],
    ['es', english, 'Judas 3', { book: 'Jude', entry: '3:1' }],
    ['es', english, 'John 3:16', { book: 'John', entry: '3:16' }],
    ['fr', english, 'Marc 2:1-3', { book: 'Mark', entry: '2:1-3' }],
    ['fr', english, 'Jean 3:16', { book: 'John', entry: '3:16' }],
    ['fr', english, 'esaie 53:5', { book: 'Isaiah', entry: '53:5' }],
    ['fr', english, 'Apocalypse 21:4', { book: 'Revelation', entry: '21:4' }],
    ['es', spanish, 'Marcos 2:1-3', { book: 'Marcos', entry: '2:1-3' }],
    ['es', spanish, 'John 3:16', { book: 'Juan', entry: '3:16' }],
    ['fr', spanish, 'Jean 3:16', { book: 'Juan', entry: '3:16' }],
    ['fr', spanish, '1 Jean 1:9', { book: '1 Juan', entry: '1:9' }],
    ['en', english, 'Odes 1:1', { book: 'Odes', entry: '1:1' }],
    ['en', english, 'Marcos 2:1', null],
    ['fr', english, 'Marcos 2:1', null],
  ] as const)('in %s %j reads %j', (locale, books, text, expected) => {
    expect(wholeReference(text, books, locale)).toEqual(expected);
  });

  it.each([
    ['es', 'marc', ['Mark']],
    ['es', 'jua', ['John', '1 John']],
    ['fr', 'jea', ['John', '1 John']],
    ['en', 'marc', []],
  ] as const)('in %s %j suggests %j', (locale, text, expected) => {
    expect(bookSuggestions(text, english, locale)).toEqual(expected);
  });
});

const v = (book: string, chapter: number, verse: number): Verse => ({
  book,
  chapter,
  verse,
  text: `${book} ${chapter}:${verse}`,
  version: 'KJV',
});

describe('references read by the library lookup', () => {
  const answer = (method: string, ...results: Verse[]) => ({ method, results });
  it.each([
    ['jn 3 16', answer('reference', v('John', 3, 16)), { book: 'John', entry: '3:16' }],
    [
      '1 Cor 13:4-7',
      answer('keyword', v('1 Corinthians', 13, 4), v('John', 3, 1)),
      { book: '1 Corinthians', entry: '13:4-7' },
    ],
    ['Juan 3:16', answer('reference', v('Juan', 3, 16)), { book: 'Juan', entry: '3:16' }],
    ['first john 4', answer('reference', v('1 John', 4, 1), v('1 John', 4, 2)), { book: '1 John', entry: '4:1' }],
    ['love 3 16', answer('keyword', v('John', 3, 17)), null],
    ['jn 3 16', answer('reference'), null],
    ['grace and peace', answer('keyword', v('Romans', 1, 7)), null],
    ['3 16', answer('reference', v('John', 3, 16)), null],
  ])('%j', (text, found, expected) => {
    expect(referenceFromSearch(text, found)).toEqual(expected);
  });
});

describe('submission', () => {
  const chapter3 = [1, 2, 3, 4, 5].map((n) => v('John', 3, n));
  const reader = (chapter: Verse[] = chapter3): PassageReader & { calls: string[] } => {
    const calls: string[] = [];
    return {
      calls,
      getVerse: async (book, c, verse) => {
        calls.push(`verse ${book} ${c}:${verse}`);
        return chapter.find((item) => item.chapter === c && item.verse === verse) ?? null;
      },
      getChapter: async (book, c) => {
        calls.push(`chapter ${book} ${c}`);
        return chapter.filter((item) => item.chapter === c);
      },
    };
  };

  it.each([
    // entry, now, last submission, expected kind, expected reference or message key
    ['3:2', 10_000, 0, 'stage', 'John 3:2'],
    ['3 2', 10_000, 9_500, 'live', 'John 3:2'],
    ['3.2', 10_000, 9_100, 'stage', 'John 3:2'],
    ['3', 10_000, 0, 'stage', 'John 3:1'],
    ['3:2-4', 10_000, 0, 'stage', 'John 3:2-4'],
    ['3:2-4', 10_000, 9_900, 'live', 'John 3:2-4'],
    ['2:5-3', 10_000, 9_900, 'message', 'picker.range'],
    ['abc', 10_000, 0, 'message', 'picker.range'],
    ['3:9', 10_000, 0, 'message', 'picker.notFound'],
    ['3:4-9', 10_000, 0, 'message', 'picker.notFound'],
  ])('%j at %d after %d: %s', async (entry, now, last, kind, expected) => {
    const outcome = await submitPassage('John', entry, now, last, reader());
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === 'message') {
      expect(outcome.message.key).toBe(expected);
      expect(outcome.lastSubmit).toBe(0);
    } else {
      const data = outcome.item.data as unknown as Verse;
      const end = data.verse_end ? `-${data.verse_end}` : '';
      expect(`${data.book} ${data.chapter}:${data.verse}${end}`).toBe(expected);
    }
  });

  it('two Enters 500 ms apart stage then send live; 900 ms apart stage twice; a third stages again', async () => {
    const kinds: string[] = [];
    let last = 0;
    for (const now of [1_000, 1_500, 2_000, 2_900]) {
      const outcome = await submitPassage('John', '3:16', now, last, reader([v('John', 3, 16)]));
      kinds.push(outcome.kind);
      last = outcome.lastSubmit;
    }
    expect(kinds).toEqual(['stage', 'live', 'stage', 'stage']);
  });

  it('a range with a missing verse finds no passage and names the range', async () => {
    const gap = [v('John', 2, 1), v('John', 2, 3)];
    const outcome = await submitPassage('John', '2:1-3', 5_000, 0, reader(gap));
    expect(outcome).toMatchObject({
      kind: 'message',
      message: { key: 'picker.notFound', values: { ref: 'John 2:1-3' } },
    });
  });

  it('a range reads the chapter, a single verse reads the verse', async () => {
    const fake = reader();
    await submitPassage('John', '3:1-2', 1, 0, fake);
    await submitPassage('John', '3:2', 1, 0, fake);
    expect(fake.calls).toEqual(['chapter John 3', 'verse John 3:2']);
  });

  it('a failing read gives the loading sentence and resets the time', async () => {
    const failing: PassageReader = {
      getVerse: () => Promise.reject(new Error('database is locked')),
      getChapter: () => Promise.reject(new Error('database is locked')),
    };
    const outcome = await submitPassage('John', '3:16', 1_000, 900, failing);
    expect(outcome).toMatchObject({ kind: 'message', message: { key: 'picker.loadFailed' }, lastSubmit: 0 });
  });
});
