import { describe, expect, it } from 'vitest';
import type { Verse } from './backend';
import { readDragItem } from './drag';
import { combineVerseRange, parseChapterVerse, parseReference, textToRichDoc } from './references';

describe('references', () => {
  const books = ['John', '1 John', 'Song of Songs'];
  it.each([
    ['1 John 3:16-18', { book: '1 John', chapter: 3, startVerse: 16, endVerse: 18 }],
    ['John 3 16', { book: 'John', chapter: 3, startVerse: 16, endVerse: 16 }],
    ['John 3', { book: 'John', chapter: 3, startVerse: 1, endVerse: 1 }],
    ['john 3.5 – 7', { book: 'John', chapter: 3, startVerse: 5, endVerse: 7 }],
    ['Song of Songs 2:1', { book: 'Song of Songs', chapter: 2, startVerse: 1, endVerse: 1 }],
    ['John 3:5-4', null],
    ['John 0:1', null],
    ['John3:16', null],
    ['Jude 1:1', null],
  ])('%s', (text, expected) => {
    expect(parseReference(text, books)).toEqual(expected);
  });

  it('refuses numbers beyond safe integers', () => {
    expect(parseChapterVerse('99999999999999999999')).toBeNull();
  });

  const verse = (n: number): Verse => ({
    book: 'John',
    chapter: 3,
    verse: n,
    text: ` text ${n} `,
    version: 'KJV',
    split_index: 0,
    total_splits: 1,
  });
  it('combines consecutive verses, refuses gaps', () => {
    const chapter = [verse(1), verse(2), verse(3)];
    expect(combineVerseRange(chapter, 2, 2)).toEqual(verse(2));
    const combined = combineVerseRange(chapter, 1, 3);
    expect(combined).toEqual({
      book: 'John',
      chapter: 3,
      verse: 1,
      verse_end: 3,
      text: '1. text 1\n2. text 2\n3. text 3',
      version: 'KJV',
    });
    expect(combineVerseRange([verse(1), verse(2), verse(4)], 1, 4)).toBeNull();
    expect(combineVerseRange(chapter, 0, 2)).toBeNull();
  });

  it('turns text into paragraphs, never none', () => {
    expect(textToRichDoc('a\r\n\nb').content).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'a' }] },
      { type: 'paragraph' },
      { type: 'paragraph', content: [{ type: 'text', text: 'b' }] },
    ]);
    expect(textToRichDoc('').content).toHaveLength(1);
  });
});

describe('drag data', () => {
  const drop = (data: Record<string, string>) => ({
    dataTransfer: { getData: (type: string) => data[type] ?? '', types: Object.keys(data) } as unknown as DataTransfer,
  });
  it.each([
    ['a verse item', { 'application/x-quorvane-item': '{"type":"Verse","data":{"verse":1}}' }, true],
    ['another data type', { 'text/plain': '{"type":"Verse","data":{"verse":1}}' }, false],
    ['JSON without data', { 'application/x-quorvane-item': '{"type":"Verse"}' }, false],
    ['empty data', { 'application/x-quorvane-item': '{"type":"Verse","data":{}}' }, false],
    ['broken JSON', { 'application/x-quorvane-item': '{"type":' }, false],
  ])('%s accepted: %s', (_name, data, accepted) => {
    expect(readDragItem(drop(data)) !== null).toBe(accepted);
  });
});
