import { describe, expect, it } from 'vitest';
import { cardFitMax, fitCardVerse, searchFit } from './cardFit';

describe('preview card verse fit', () => {
  it.each([
    // font size, scale, largest
    [72, 1, 129.6],
    [10, 1, 43.2], // never below 1.8 × 24
    [150, 1, 180], // never above 180
    [72, 0.5, 64.8],
  ])('the largest size for %s pt at scale %s is %s', (fontSize, scale, largest) => {
    expect(cardFitMax(fontSize, scale)).toBeCloseTo(largest, 6);
  });

  it.each([
    // text height per point, available height, largest, fitted
    [2, 100, 129.6, 49], // fits up to 50: whole points, from below
    [1, 1000, 129.6, 129], // everything fits: the largest, rounded down
    [100, 10, 129.6, 8], // nothing fits: the smallest
  ])('%s px per point in %s px, up to %s, fits %s', (perPoint, available, largest, fitted) => {
    expect(searchFit(largest, available, (size) => size * perPoint)).toBe(fitted);
  });

  it('measures exactly 16 sizes', () => {
    const tried: number[] = [];
    searchFit(129.6, 100, (size) => {
      tried.push(size);
      return size * 2;
    });
    expect(tried).toHaveLength(16);
  });

  it.each([
    ['a box narrower than 128 × scale', { boxWidth: 100, boxHeight: 300, scale: 1 }],
    ['a box without height', { boxWidth: 800, boxHeight: 0, scale: 1 }],
    ['no scale', { boxWidth: 800, boxHeight: 300, scale: 0 }],
  ])('has no fitted size for %s', (_name, box) => {
    expect(fitCardVerse({ text: 'For God so loved', fontFamily: 'serif', fontSize: 72, ...box })).toBeNull();
  });
});
