import { describe, expect, it } from 'vitest';
import type { CustomPresentation } from '../generated/contract';
import { openDeck } from './upgrade';

const older = {
  id: 'old',
  name: 'Old deck',
  version: 1,
  theme: null,
  masters: null,
  slides: [
    {
      id: 's1',
      backgroundImage: 'church.jpg',
      elements: [],
      header: { text: 'Welcome', size: 60 },
      transition: { type: 'spin', duration: 100 },
    },
    {
      id: 's2',
      background_color: '#123456',
      elements: [],
      headerEnabled: false,
      header: { text: 'gone' },
      transition: { type: 'fade', duration: 9000 },
    },
  ],
} as unknown as CustomPresentation;

describe('opening a deck', () => {
  it('upgrades a version-1 deck: cover picture background, header text at y 35, known transitions only', () => {
    const deck = openDeck(older);
    expect(deck.version).toBe(2);
    expect(deck.theme).toMatchObject({ name: 'Default', defaultFontSize: 32 });
    const [first, second] = deck.slides;
    expect(first.background).toEqual({ type: 'image', value: 'church.jpg', objectFit: 'cover' });
    expect(first.elements).toHaveLength(1);
    expect(first.elements[0]).toMatchObject({ kind: 'text', x: 10, y: 35, w: 80, h: 35, font_size: 60 });
    expect(first.elements[0].content).toEqual({
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Welcome' }] }],
    });
    expect(first.transition).toBeUndefined();
    expect(second.background).toEqual({ type: 'color', value: '#123456' });
    expect(second.elements).toEqual([]);
    expect(second.transition).toEqual({ type: 'fade', duration: 2000 });
  });

  it('leaves a version-2 deck as it is, as its own copy', () => {
    const current = { ...older, version: 2 } as CustomPresentation;
    const deck = openDeck(current);
    expect(deck).toEqual(current);
    expect(deck.slides).not.toBe(current.slides);
  });
});
