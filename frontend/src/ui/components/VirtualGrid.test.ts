import { describe, expect, it } from 'vitest';
import { columnsFor, visibleRows } from './VirtualGrid';

describe('the rows a virtual grid draws', () => {
  it.each([
    // name, view top, view height, row height, gap, rows, overscan, first, last
    ['the top of a long list', 0, 800, 290, 12, 2500, 2, 0, 5],
    ['scrolled deep into it', 302 * 1000, 800, 290, 12, 2500, 2, 998, 1005],
    ['past the end', 302 * 3000, 800, 290, 12, 2500, 2, 2499, 2499],
    ['a view not laid out yet counts as a tall screen', 0, 0, 290, 12, 2500, 1, 0, 5],
    // The view reaches 300 px into a grid that starts 500 px below its top: rows further
    // down are not drawn as if the grid started at the view's top.
    ['the grid below the view top', -500, 800, 290, 12, 10, 0, 0, 1],
    ['the grid below the view top, with rows kept beyond', -500, 800, 290, 12, 10, 2, 0, 3],
    ['the grid wholly below the view', -900, 800, 290, 12, 10, 1, 0, 1],
  ])('%s', (_name, top, height, row, gap, rows, overscan, first, last) => {
    expect(visibleRows(top, height, row, gap, rows, overscan)).toEqual({ firstRow: first, lastRow: last });
  });

  it.each([
    [1280, 240, 12, 5],
    [239, 240, 12, 1],
    [0, 240, 12, 1],
    [504, 240, 12, 2],
  ])('%d px wide with columns of %d px and gaps of %d px gives %d columns', (width, min, gap, columns) => {
    expect(columnsFor(width, min, gap)).toBe(columns);
  });
});
