import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { VirtualGrid } from './VirtualGrid';

/** A laid-out page for the grid: a scroller 800 px tall at the top of the window, a grid
 *  1000 px wide inside it, and rows whose height depends on which row they are, so the
 *  average of the drawn rows changes with the window drawn. */
function fakeGridLayout(rowHeightOf: (row: number) => number, scrollTop: () => number) {
  const columns = 4;
  const original = Element.prototype.getBoundingClientRect;
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const box = (top: number, height: number, width = 1000) =>
      ({ top, height, width, left: 0, right: width, bottom: top + height, x: 0, y: top }) as DOMRect;
    if (this instanceof HTMLElement && this.dataset.scroller === 'yes') return box(0, 800);
    if (this instanceof HTMLUListElement) {
      // The cells lie in as many columns as the grid's style gives them.
      const drawnColumns = Number(/repeat\((\d+)/.exec(this.style.gridTemplateColumns)?.[1] ?? columns);
      const rows = new Set(
        [...this.children].map((cell) => Math.floor((Number(cell.getAttribute('aria-posinset')) - 1) / drawnColumns)),
      );
      return box(
        0,
        [...rows].reduce((sum, row) => sum + rowHeightOf(row), 0),
      );
    }
    if (this instanceof HTMLDivElement && this.parentElement?.dataset.scroller === 'yes') return box(-scrollTop(), 0);
    return original.call(this);
  });
}

describe('a virtual grid whose rows differ in height', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([0, 900, 2345, 5000, 12000])('settles on one window when scrolled to %d px', async (top) => {
    // Rows of 200 and 400 px by turns, then every fifth row taller still.
    fakeGridLayout(
      (row) => (row % 5 === 4 ? 520 : row % 2 === 0 ? 200 : 400),
      () => top,
    );
    const items = Array.from({ length: 400 }, (_, i) => `item ${i}`);
    const renders = vi.fn();
    const view = render(
      <div data-scroller="yes" style={{ overflowY: 'auto' }}>
        <VirtualGrid
          items={items}
          itemKey={(item) => item}
          minColumnWidth={240}
          estimatedRowHeight={290}
          renderItem={(item) => {
            renders(item);
            return <span>{item}</span>;
          }}
        />
      </div>,
    );
    const drawn = () => [...view.container.querySelectorAll('li')].map((cell) => cell.textContent);
    const settled = drawn();
    // Nothing outside changes: the next frames draw the same window.
    for (let frame = 0; frame < 3; frame++) {
      await act(async () => {
        window.dispatchEvent(new Event('resize'));
        await new Promise((done) => requestAnimationFrame(() => done(null)));
      });
      expect(drawn()).toEqual(settled);
    }
    expect(settled.length).toBeGreaterThan(0);
    expect(renders.mock.calls.length).toBeLessThan(settled.length * 8);
  });
});

describe('a virtual grid whose list changes, as a search narrows or widens it', () => {
  afterEach(() => vi.restoreAllMocks());

  // Each change of the list draws each card of the new window once: a card drawn for a
  // window that is then measured again is a keystroke's work done twice.
  it.each([
    { name: 'a list that grows from one item', top: 0, from: 1, to: 400 },
    { name: 'a list that shrinks to a few items', top: 0, from: 400, to: 3 },
    { name: 'a list that grows while scrolled down', top: 2345, from: 60, to: 400 },
    { name: 'a list that shrinks while scrolled down', top: 2345, from: 400, to: 90 },
  ])('$name draws its new window in one pass', ({ top, from, to }) => {
    fakeGridLayout(
      () => 300,
      () => top,
    );
    const renders = vi.fn();
    const grid = (count: number) => (
      <div data-scroller="yes" style={{ overflowY: 'auto' }}>
        <VirtualGrid
          items={Array.from({ length: count }, (_, i) => `item ${i}`)}
          itemKey={(item) => item}
          minColumnWidth={240}
          estimatedRowHeight={300}
          renderItem={(item) => {
            renders(item);
            return <span>{item}</span>;
          }}
        />
      </div>
    );
    const view = render(grid(from));
    renders.mockClear();
    view.rerender(grid(to));
    const drawn = [...view.container.querySelectorAll('li')].map((cell) => cell.textContent);
    expect(drawn.length).toBeGreaterThan(0);
    expect(renders.mock.calls.map(([item]) => item)).toEqual(drawn);
  });
});
