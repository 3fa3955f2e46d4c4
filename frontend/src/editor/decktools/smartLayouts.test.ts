import { describe, expect, it } from 'vitest';
import type { SlideElement } from '../../generated/contract';
import { createImageElement, createShapeElement, createTextElement, createVideoElement } from '../../slides/elements';
import { applySmartLayout, type SmartLayout } from './smartLayouts';

const text = (id: string, extra: Partial<SlideElement> = {}) =>
  createTextElement({ id, x: 1, y: 1, w: 20, h: 10, z_index: 5, ...extra });
const image = (id: string, extra: Partial<SlideElement> = {}) =>
  createImageElement({ id, x: 3, y: 4, w: 30, h: 30, z_index: 7, ...extra });

const boxOf = (elements: SlideElement[], id: string) => {
  const found = elements.find((element) => element.id === id)!;
  return [found.x, found.y, found.w, found.h, found.z_index];
};

describe('smart layouts', () => {
  // A body text before the titled one, two media, a shape: the title goes by role, not order.
  const slide = [
    text('body'),
    text('title', { role: 'title' }),
    text('second'),
    image('pic'),
    createVideoElement({ id: 'vid', x: 2, y: 2, w: 20, h: 20, z_index: 9 }),
    createShapeElement({ id: 'shape', x: 40, y: 40, w: 10, h: 10, z_index: 3 }),
  ];

  it.each<[SmartLayout, Record<string, unknown[]>]>([
    [
      'hero',
      {
        pic: [0, 0, 100, 100, 0],
        vid: [0, 0, 100, 100, 1],
        title: [10, 28, 80, 24, 20],
        body: [16, 56, 68, 11, 21],
        second: [16, 69, 68, 11, 22],
      },
    ],
    [
      'mediaLeft',
      {
        pic: [0, 0, 45, 50, 0],
        vid: [0, 50, 45, 50, 1],
        title: [55, 18, 38, 24, 20],
        body: [55, 48, 38, 14, 21],
        second: [55, 65, 38, 14, 22],
      },
    ],
    [
      'mediaRight',
      { pic: [55, 0, 45, 50, 0], vid: [55, 50, 45, 50, 1], title: [7, 18, 38, 24, 20], second: [7, 65, 38, 14, 22] },
    ],
    // Balanced sets no z_index: every element keeps its own.
    [
      'balanced',
      { pic: [52, 8, 42, 39, 7], vid: [52, 50, 42, 39, 9], title: [7, 14, 39, 22, 5], second: [7, 61, 39, 15, 5] },
    ],
    // Six visible elements: d = 6, h = max(10, 13).
    ['stack', { body: [10, 7, 80, 13, 5], shape: [10, 7 + (5 * 86) / 6, 80, 13, 3] }],
  ])('%s places every part by its table row', (layout, expected) => {
    const laid = applySmartLayout(slide, layout);
    for (const [id, box] of Object.entries(expected)) expect(boxOf(laid, id)).toEqual(box);
    if (layout !== 'stack') expect(boxOf(laid, 'shape')).toEqual([40, 40, 10, 10, 3]);
  });

  it('balanced without media centres the texts', () => {
    const laid = applySmartLayout([text('a'), text('b')], 'balanced');
    expect(laid[0]).toMatchObject({ x: 10, y: 15, w: 80, h: 22, align: 'center', v_align: 'middle' });
    expect(laid[1]).toMatchObject({ x: 12, y: 43, w: 76, h: 14, align: 'center', v_align: 'middle' });
  });

  it('full-bleed hero leaves a locked image where it was; hidden elements neither move nor count', () => {
    const locked = image('locked', { locked: true });
    const hidden = text('hidden', { hidden: true });
    const laid = applySmartLayout([locked, hidden, text('t'), image('free')], 'hero');
    expect(laid[0]).toBe(locked);
    expect(laid[1]).toBe(hidden);
    // The hidden text is not the title; the free image is media number 1 after the locked one.
    expect(boxOf(laid, 't')).toEqual([10, 28, 80, 24, 20]);
    expect(boxOf(laid, 'free')).toEqual([0, 0, 100, 100, 1]);
  });

  it('sets boxes as computed, without the box rule', () => {
    const texts = Array.from({ length: 5 }, (_, index) => text(`t${index}`));
    const laid = applySmartLayout(texts, 'hero');
    // The fifth text (g = 3) reaches 56 + 39 = 95 with h 11, past the slide's edge.
    expect(boxOf(laid, 't4')).toEqual([16, 95, 68, 11, 24]);
  });
});
