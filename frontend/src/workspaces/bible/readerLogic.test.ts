import { describe, expect, it } from 'vitest';
import type { Verse } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { arrowTarget, enterOnRow, itemHoldsRow, nextBase, readFontSize, stepFontSize } from './readerLogic';

const v = (chapter: number, verse: number, extra: Partial<Verse> = {}): Verse => ({
  book: 'John',
  chapter,
  verse,
  text: 't',
  version: 'KJV',
  ...extra,
});
const item = (verse: Verse): DisplayItem => ({ type: 'Verse', data: verse }) as unknown as DisplayItem;

describe('chapter reader', () => {
  it.each([
    [null, 12],
    ['10', 12],
    ['11', 12],
    ['15', 15],
    ['99', 20],
    ['nonsense', 12],
  ])('a stored text size %j reads as %d', (stored, size) => {
    expect(readFontSize(stored)).toBe(size);
  });

  it('the size buttons never leave 10 to 20', () => {
    expect(stepFontSize(10, -1)).toBe(10);
    expect(stepFontSize(12, -1)).toBe(11);
    expect(stepFontSize(20, 1)).toBe(20);
  });

  it.each([
    [null, 5, 1_000, 'stage'],
    [{ at: 500, verse: 5 }, 5, 1_000, 'live'],
    [{ at: 100, verse: 5 }, 5, 1_000, 'stage'],
    [{ at: 900, verse: 4 }, 5, 1_000, 'stage'],
  ])('Enter after %j on verse %d at %d: %s', (last, verse, now, expected) => {
    expect(enterOnRow(last, verse, now)).toBe(expected);
  });

  it.each([
    [-1, 5, 1, 0],
    [-1, 5, -1, 4],
    [2, 5, 1, 3],
    [4, 5, 1, null],
    [0, 5, -1, null],
    [-1, 0, 1, null],
  ])('from row %d of %d, step %d lands on %j', (selected, count, step, expected) => {
    expect(arrowTarget(selected, count, step as 1 | -1)).toBe(expected);
  });

  it.each([
    ['a single verse', v(3, 16), v(3, 16), true],
    ['inside a range', v(3, 16, { verse_end: 18 }), v(3, 17), true],
    ['after a range', v(3, 16, { verse_end: 18 }), v(3, 19), false],
    ['another chapter', v(4, 16), v(3, 16), false],
    ['another translation', v(3, 16, { version: 'WEB' }), v(3, 16), false],
  ])('row marking: %s', (_name, shown, row, expected) => {
    expect(itemHoldsRow(item(shown), row)).toBe(expected);
  });

  it('Stage next prefers the staged verse, Go live next the live one, else the last row', () => {
    const open = { book: 'John', chapter: 3, version: 'KJV' };
    const rows = [v(3, 1), v(3, 2), v(3, 3)];
    const staged = item(v(3, 1, { verse_end: 2 }));
    const live = item(v(3, 2));
    expect(nextBase(false, staged, live, open, rows)?.verse_end).toBe(2);
    expect(nextBase(true, staged, live, open, rows)?.verse).toBe(2);
    expect(nextBase(true, null, item(v(9, 1)), open, rows)?.verse).toBe(3);
  });
});
