import { describe, expect, it } from 'vitest';
import { createShapeElement } from '../slides/elements';
import {
  hitTest,
  limitMove,
  marqueeHits,
  normaliseBox,
  resizeBox,
  rotationFromPointer,
  snapToGrid,
  snapToGuides,
} from './geometry';

describe('box rule and grid', () => {
  it.each([
    [
      { x: 10, y: 10, w: 4, h: 20 },
      { x: 10, y: 10, w: 5, h: 20 },
    ],
    [
      { x: 98, y: 0, w: 10, h: 10 },
      { x: 90, y: 0, w: 10, h: 10 },
    ],
    [
      { x: -3, y: 120, w: 150, h: 30 },
      { x: 0, y: 70, w: 100, h: 30 },
    ],
  ])('normalises %o', (box, expected) => expect(normaliseBox(box)).toEqual(expected));

  it('snaps to the grid only when it is on', () => {
    expect(snapToGrid(13, 8)).toBe(16);
    expect(snapToGrid(13, 0)).toBe(13);
  });
});

describe('guides', () => {
  it('snaps a centre near 50 to the slide centre with one guide', () => {
    const snap = snapToGuides({ x: 39.7, y: 10, w: 20, h: 20 }, []);
    expect(snap.dx).toBeCloseTo(0.3);
    expect(snap.guides).toEqual([{ axis: 'x', at: 50 }]);
  });

  it('snaps the same edge of another element and ignores anything farther than 0.5', () => {
    const other = { x: 30.2, y: 60, w: 10, h: 10 };
    expect(snapToGuides({ x: 30.6, y: 20.8, w: 12, h: 12 }, [other])).toEqual({
      dx: expect.closeTo(-0.4),
      dy: 0,
      guides: [{ axis: 'x', at: 30.2 }],
    });
    expect(snapToGuides({ x: 31, y: 20.8, w: 12, h: 12 }, [other]).guides).toEqual([]);
  });

  it('stops a group at the left edge when its leftmost box touches 0', () => {
    const boxes = [
      { x: 5, y: 10, w: 10, h: 10 },
      { x: 20, y: 10, w: 10, h: 10 },
    ];
    expect(limitMove(boxes, -12, 0)).toEqual({ dx: -5, dy: 0 });
    expect(limitMove(boxes, 90, 95)).toEqual({ dx: 70, dy: 80 });
  });
});

describe('resize and rotate', () => {
  const start = { x: 20, y: 20, w: 30, h: 30 };
  it.each([
    ['se', 10, 5, { x: 20, y: 20, w: 40, h: 35 }],
    ['e', -40, 0, { x: 20, y: 20, w: 5, h: 30 }],
    ['nw', -30, -30, { x: 0, y: 0, w: 50, h: 50 }],
    ['w', 40, 0, { x: 45, y: 20, w: 5, h: 30 }],
  ] as const)('handle %s by (%d, %d)', (handle, dx, dy, expected) => {
    expect(resizeBox(start, handle, dx, dy)).toEqual(expected);
  });

  it('turns the handle angle into a multiple of 5 in -180..180', () => {
    expect(rotationFromPointer({ x: 0, y: 0 }, { x: 0, y: -10 })).toBe(0);
    expect(rotationFromPointer({ x: 0, y: 0 }, { x: 10, y: 0.4 })).toBe(90);
    expect(rotationFromPointer({ x: 0, y: 0 }, { x: 0, y: 10 })).toBe(-180);
  });
});

describe('hit testing', () => {
  const back = createShapeElement({ id: 'back', x: 0, y: 0, w: 100, h: 100, z_index: 1 });
  const front = createShapeElement({ id: 'front', x: 40, y: 40, w: 20, h: 20, z_index: 2 });
  const turned = createShapeElement({ id: 'turned', x: 10, y: 45, w: 30, h: 10, z_index: 3, rotation: 90 });

  it('answers the front-most element under the point', () => {
    expect(hitTest([front, back], { x: 50, y: 50 })?.id).toBe('front');
    expect(hitTest([front, back], { x: 10, y: 10 })?.id).toBe('back');
    expect(hitTest([front], { x: 10, y: 10 })).toBeNull();
  });

  it('follows the rotation on the 16:9 slide', () => {
    // Turned a quarter, the 30 x 10 box stands upright around its centre (25, 50).
    expect(hitTest([turned], { x: 12, y: 50 })).toBeNull();
    expect(hitTest([turned], { x: 25, y: 70 })?.id).toBe('turned');
  });

  it('selects what the marquee meets, drawn in any direction', () => {
    expect(marqueeHits([back, front], { x: 65, y: 65 }, { x: 55, y: 55 })).toEqual(['back', 'front']);
    expect(marqueeHits([front, turned], { x: 0, y: 0 }, { x: 35, y: 35 })).toEqual([]);
  });
});
