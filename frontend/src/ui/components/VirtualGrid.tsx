// A grid of cards that puts only the rows in view (and a row or two either side) into
// the page: a library of thousands keeps a few dozen cards, previews and thumbnails
// alive, and each change paints as fast as a short list. The grid scrolls with its
// scrolling ancestor; the space of the rows not drawn is held by the grid's height.
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';

export interface VirtualGridProps<T> {
  items: readonly T[];
  itemKey(item: T): string;
  renderItem(item: T, index: number): ReactNode;
  /** The narrowest a column may be, in pixels: as many columns as fit side by side. */
  minColumnWidth: number;
  /** A row's height before one is measured, in pixels. */
  estimatedRowHeight: number;
  /** Rows drawn beyond each edge of the view, so keyboard focus and scrolling find them ready. */
  overscanRows?: number;
  className?: string;
  testId?: string;
  label?: string;
}

/** Where the grid lies in its scroller, as last measured: the window of rows follows from
 *  it and the number of items at each render, so a list that grows or shrinks (a keystroke
 *  in a search) draws its window in one pass, without a measure and a second pass. */
interface GridPlace {
  columns: number;
  viewTop: number;
  viewHeight: number;
}

interface RowWindow {
  columns: number;
  firstRow: number;
  lastRow: number;
}

/** Where nothing can be measured (no layout yet), the view is taken as a tall screen. */
const FALLBACK_VIEW_HEIGHT = 1080;

/** The rows of a grid that meet the view, with the rows kept either side. */
export function visibleRows(
  viewTop: number,
  viewHeight: number,
  rowHeight: number,
  gap: number,
  rowCount: number,
  overscan: number,
): { firstRow: number; lastRow: number } {
  const pitch = Math.max(1, rowHeight + gap);
  const height = viewHeight > 0 ? viewHeight : FALLBACK_VIEW_HEIGHT;
  // A grid that starts below the view's top (a header above it) shows only as much as the
  // view reaches into it.
  const first = Math.floor(Math.max(0, viewTop) / pitch) - overscan;
  const last = Math.ceil((viewTop + height) / pitch) + overscan;
  return {
    firstRow: Math.max(0, Math.min(first, rowCount - 1)),
    lastRow: Math.max(0, Math.min(last, rowCount - 1)),
  };
}

/** How many columns of at least `minWidth` fit in `width` with `gap` between them. */
export function columnsFor(width: number, minWidth: number, gap: number): number {
  if (!(width > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (minWidth + gap)));
}

function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return null;
}

const pixels = (value: string): number => {
  const number = parseFloat(value);
  return Number.isFinite(number) ? number : 0;
};

export function VirtualGrid<T>({
  items,
  itemKey,
  renderItem,
  minColumnWidth,
  estimatedRowHeight,
  overscanRows = 2,
  className,
  testId,
  label,
}: VirtualGridProps<T>) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLUListElement>(null);
  const [rowHeight, setRowHeight] = useState(estimatedRowHeight);
  const [gap, setGap] = useState(0);
  const [place, setPlace] = useState<GridPlace>({ columns: 1, viewTop: 0, viewHeight: 0 });
  const rowCount = Math.ceil(items.length / place.columns);
  const rows = visibleRows(place.viewTop, place.viewHeight, rowHeight, gap, rowCount, overscanRows);
  // One window object while the same rows are drawn, so the row-height measure below runs
  // only when what is drawn changes.
  const view = useMemo<RowWindow>(
    () => ({ columns: place.columns, firstRow: rows.firstRow, lastRow: rows.lastRow }),
    [place.columns, rows.firstRow, rows.lastRow],
  );

  const latest = useRef({ rowHeight, overscan: overscanRows });
  latest.current = { rowHeight, overscan: overscanRows };

  // The grid's place follows the scroll position and the grid's width.
  useLayoutEffect(() => {
    const grid = outer.current;
    if (!grid) return;
    const scroller = scrollingAncestor(grid);
    let frame = 0;
    const measure = () => {
      frame = 0;
      const style = inner.current ? getComputedStyle(inner.current) : null;
      const columnGap = style ? pixels(style.columnGap) : 0;
      const rowGap = style ? pixels(style.rowGap) : 0;
      const box = grid.getBoundingClientRect();
      const columns = columnsFor(box.width, minColumnWidth, columnGap);
      const viewBox = scroller?.getBoundingClientRect();
      const viewTop = viewBox ? viewBox.top - box.top : -box.top;
      const viewHeight = viewBox ? viewBox.height : window.innerHeight;
      setGap((now) => (now === rowGap ? now : rowGap));
      // A scroll within a row keeps the place, and so draws nothing again.
      const { rowHeight: height, overscan } = latest.current;
      const rowsOf = (top: number, tall: number) =>
        visibleRows(top, tall, height, rowGap, Number.MAX_SAFE_INTEGER, overscan);
      setPlace((now) => {
        const before = rowsOf(now.viewTop, now.viewHeight);
        const after = rowsOf(viewTop, viewHeight);
        return now.columns === columns && before.firstRow === after.firstRow && before.lastRow === after.lastRow
          ? now
          : { columns, viewTop, viewHeight };
      });
    };
    const soon = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    const target: EventTarget = scroller ?? window;
    target.addEventListener('scroll', soon, { passive: true });
    window.addEventListener('resize', soon);
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    resized?.observe(grid);
    if (scroller) resized?.observe(scroller);
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      target.removeEventListener('scroll', soon);
      window.removeEventListener('resize', soon);
      resized?.disconnect();
    };
  }, [minColumnWidth]);

  // The drawn rows tell the real row height (cards grow with their column's width). A new
  // height moves the window; when rows differ in height the rows then drawn average to
  // another height, which would move the window back, and so on without end. So the window
  // that follows from the grid's own new height is not measured again: the next scroll,
  // resize or list change measures afresh.
  const ownHeight = useRef<{ view: RowWindow; items: readonly T[] } | null>(null);
  useLayoutEffect(() => {
    const list = inner.current;
    if (!list) return;
    const own = ownHeight.current;
    if (own) {
      if (own.items === items && own.view === view) return;
      ownHeight.current = null;
      if (own.items === items) return;
    }
    const drawnRows = view.lastRow - view.firstRow + 1;
    const height = list.getBoundingClientRect().height;
    if (!(height > 0) || drawnRows < 1) return;
    const measured = (height - gap * (drawnRows - 1)) / drawnRows;
    if (Math.abs(measured - rowHeight) > 1) {
      ownHeight.current = { view, items };
      setRowHeight(measured);
    }
  }, [view, gap, rowHeight, items]);

  const first = view.firstRow * view.columns;
  const shown = items.slice(first, Math.min(items.length, (view.lastRow + 1) * view.columns));
  const pitch = rowHeight + gap;
  const outerStyle: CSSProperties = {
    position: 'relative',
    minHeight: rowCount > 0 ? rowCount * pitch - gap : 0,
  };
  const innerStyle: CSSProperties = {
    gridTemplateColumns: `repeat(${view.columns}, minmax(0, 1fr))`,
    transform: view.firstRow > 0 ? `translateY(${view.firstRow * pitch}px)` : undefined,
  };
  return (
    <div ref={outer} style={outerStyle}>
      <ul ref={inner} className={className} style={innerStyle} data-testid={testId} aria-label={label}>
        {shown.map((item, offset) => (
          <VirtualCell key={itemKey(item)} position={first + offset + 1} size={items.length}>
            {renderItem(item, first + offset)}
          </VirtualCell>
        ))}
      </ul>
    </div>
  );
}

/** Each card keeps its place in the whole list for assistive technology. */
function VirtualCell({ position, size, children }: { position: number; size: number; children: ReactNode }) {
  return (
    <li className="qv-virtual-cell" aria-posinset={position} aria-setsize={size}>
      {children}
    </li>
  );
}
