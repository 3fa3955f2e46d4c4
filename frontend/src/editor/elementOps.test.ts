import { describe, expect, it } from 'vitest';
import { createImageElement, createShapeElement } from '../slides/elements';
import { placeMedia, reorderLayer, verseElementContent } from './elementOps';

describe('element operations', () => {
  const verse = { book: 'John', chapter: 3, verse: 16, text: 'For God so loved the world', version: 'KJV' };
  it.each([
    [verse, true, 'For God so loved the world\n\n— John 3:16 (KJV)'],
    [verse, false, 'For God so loved the world\n— John 3:16'],
    [{ ...verse, verse_end: 17 }, false, 'For God so loved the world\n— John 3:16-17'],
    [{ ...verse, verse_end: 16 }, false, 'For God so loved the world\n— John 3:16'],
  ])('verse text %#', (picked, fromPicker, expected) => {
    expect(verseElementContent(picked, fromPicker)).toBe(expected);
  });

  it('puts a picked picture into the one selected picture, else leaves it to a new element', () => {
    const picture = createImageElement({ id: 'p', content: 'old.png' });
    const shape = createShapeElement({ id: 's' });
    expect(placeMedia([picture, shape], ['p'], 'image', 'new.png')?.elements[0].content).toBe('new.png');
    expect(placeMedia([picture, shape], ['p', 's'], 'image', 'new.png')).toBeNull();
    expect(placeMedia([picture, shape], ['p'], 'video', 'clip.mp4')).toBeNull();
  });

  it.each([
    ['forward', ['a', 'c', 'b'], [1, 2, 3]],
    ['backward', ['b', 'a', 'c'], [1, 2, 3]],
    ['front', ['a', 'c', 'b'], [1, 3, 4]],
    ['back', ['b', 'a', 'c'], [0, 1, 3]],
  ] as const)('layer %s of the middle element', (move, order, zs) => {
    const elements = [
      createShapeElement({ id: 'a', z_index: 1 }),
      createShapeElement({ id: 'b', z_index: 2 }),
      createShapeElement({ id: 'c', z_index: 3 }),
    ];
    const moved = reorderLayer(elements, 'b', move);
    expect(moved.map((element) => element.id)).toEqual(order);
    expect(moved.map((element) => element.z_index)).toEqual(zs);
  });
});
