// Boxes on the 16:9 slide, in percent of its width and height: the box rule every
// update passes through, the grid, the snap guides of a drag, the limit that keeps
// a moving set on the slide, hit testing of rotated boxes and the marquee.
import type { SlideElement } from '../generated/contract';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A box as element records hold it (an unset coordinate reads as 0, an unset size as the minimum). */
export interface LooseBox {
  x: number | null;
  y: number | null;
  w: number | null;
  h: number | null;
}

export interface Guide {
  axis: 'x' | 'y';
  at: number;
}

export const MIN_SIZE = 5;
export const SNAP_DISTANCE = 0.5;
export const DRAG_THRESHOLD_PX = 3;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);
const finite = (value: unknown, fallback = 0) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

export const boxOf = (box: LooseBox): Box => ({
  x: finite(box.x),
  y: finite(box.y),
  w: finite(box.w, MIN_SIZE),
  h: finite(box.h, MIN_SIZE),
});

/** Size to 5..100, then position so the box stays on the slide. */
export function normaliseBox<T extends LooseBox>(box: T): T & Box {
  const w = clamp(finite(box.w, MIN_SIZE), MIN_SIZE, 100);
  const h = clamp(finite(box.h, MIN_SIZE), MIN_SIZE, 100);
  const x = clamp(finite(box.x), 0, 100 - w);
  const y = clamp(finite(box.y), 0, 100 - h);
  return { ...box, x, y, w, h };
}

/** The nearest multiple of the grid size; the value itself when the grid is off. */
export const snapToGrid = (value: number, grid: number): number => (grid > 0 ? Math.round(value / grid) * grid : value);

export const round2 = (value: number): number => Math.round(value * 100) / 100;

const edges = (start: number, size: number) => [start, start + size / 2, start + size];
const SLIDE_LINES = [0, 50, 100];

/**
 * The snap of one axis: the box's start, centre and end against the slide's 0, 50
 * and 100 and against the same edge of every other box; the nearest within the
 * snap distance wins, the first found on a tie. Linear in the number of boxes.
 */
function snapAxis(start: number, size: number, others: readonly Box[], axis: 'x' | 'y') {
  const own = edges(start, size);
  let best: { shift: number; at: number } | null = null;
  const consider = (from: number, to: number) => {
    const shift = to - from;
    if (Math.abs(shift) <= SNAP_DISTANCE && (best === null || Math.abs(shift) < Math.abs(best.shift)))
      best = { shift, at: to };
  };
  for (const edge of own) for (const line of SLIDE_LINES) consider(edge, line);
  for (const other of others) {
    const theirs = axis === 'x' ? edges(other.x, other.w) : edges(other.y, other.h);
    for (let index = 0; index < 3; index += 1) consider(own[index], theirs[index]);
  }
  return best as { shift: number; at: number } | null;
}

/** The shift that snaps a moved box to the guides, and the guide lines to draw. */
export function snapToGuides(moved: Box, others: readonly Box[]): { dx: number; dy: number; guides: Guide[] } {
  const x = snapAxis(moved.x, moved.w, others, 'x');
  const y = snapAxis(moved.y, moved.h, others, 'y');
  const guides: Guide[] = [];
  if (x) guides.push({ axis: 'x', at: x.at });
  if (y) guides.push({ axis: 'y', at: y.at });
  return { dx: x?.shift ?? 0, dy: y?.shift ?? 0, guides };
}

/** A move limited so that every box of the moving set stays within the slide. */
export function limitMove(boxes: readonly Box[], dx: number, dy: number): { dx: number; dy: number } {
  if (boxes.length === 0) return { dx, dy };
  const left = Math.min(...boxes.map((box) => box.x));
  const top = Math.min(...boxes.map((box) => box.y));
  const right = Math.max(...boxes.map((box) => box.x + box.w));
  const bottom = Math.max(...boxes.map((box) => box.y + box.h));
  return { dx: clamp(dx, -left, Math.max(-left, 100 - right)), dy: clamp(dy, -top, Math.max(-top, 100 - bottom)) };
}

export type Handle = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';
export const HANDLES: readonly Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/** A box resized from its start by a handle moved (dx, dy) percent. */
export function resizeBox(start: Box, handle: Handle, dx: number, dy: number): Box {
  let { x, y, w, h } = start;
  if (handle.includes('e')) w = Math.max(MIN_SIZE, start.w + dx);
  if (handle.includes('s')) h = Math.max(MIN_SIZE, start.h + dy);
  if (handle.includes('w')) {
    // The start edge moves; the end edge stays, the box keeps 5 and the slide.
    const end = start.x + start.w;
    x = clamp(start.x + dx, 0, end - MIN_SIZE);
    w = end - x;
  }
  if (handle.includes('n')) {
    const end = start.y + start.h;
    y = clamp(start.y + dy, 0, end - MIN_SIZE);
    h = end - y;
  }
  return normaliseBox({ x, y, w, h });
}

/** The rotate handle's angle: centre to pointer in degrees plus 90, to a multiple of 5, in −180..180. */
export function rotationFromPointer(centre: { x: number; y: number }, pointer: { x: number; y: number }): number {
  const degrees = (Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * 180) / Math.PI + 90;
  return wrapAngle(Math.round(degrees / 5) * 5);
}

/** An angle in −180 up to (not including) 180. */
export function wrapAngle(degrees: number): number {
  const wrapped = ((((degrees + 180) % 360) + 360) % 360) - 180;
  return Object.is(wrapped, -0) ? 0 : wrapped;
}

// Rotation turns the box in screen space, where the slide is 16 wide for 9 high.
const ASPECT = 16 / 9;

/** Whether a slide point (percent) lies inside an element's box turned by its rotation. */
export function pointInElement(
  element: LooseBox & { rotation?: number | null },
  point: { x: number; y: number },
): boolean {
  const { x, y, w, h } = boxOf(element);
  const angle = -(finite(element.rotation) * Math.PI) / 180;
  const cx = (x + w / 2) * ASPECT;
  const cy = y + h / 2;
  const px = point.x * ASPECT - cx;
  const py = point.y - cy;
  const lx = px * Math.cos(angle) - py * Math.sin(angle);
  const ly = px * Math.sin(angle) + py * Math.cos(angle);
  return Math.abs(lx) <= (w * ASPECT) / 2 && Math.abs(ly) <= h / 2;
}

/** The front-most element under a point (highest z_index; later in the list on a tie), or null. */
export function hitTest(elements: readonly SlideElement[], point: { x: number; y: number }): SlideElement | null {
  let hit: SlideElement | null = null;
  for (const element of elements) {
    if (!pointInElement(element, point)) continue;
    if (hit === null || finite(element.z_index) >= finite(hit.z_index)) hit = element;
  }
  return hit;
}

/** The ids of the elements whose box meets the marquee (two corners, any order). */
export function marqueeHits(
  elements: readonly SlideElement[],
  from: { x: number; y: number },
  to: { x: number; y: number },
): string[] {
  const left = Math.min(from.x, to.x);
  const right = Math.max(from.x, to.x);
  const top = Math.min(from.y, to.y);
  const bottom = Math.max(from.y, to.y);
  return elements
    .filter((element) => {
      const { x, y, w, h } = boxOf(element);
      return x < right && x + w > left && y < bottom && y + h > top;
    })
    .map((element) => element.id);
}
