import { describe, expect, it } from 'vitest';
import type { JsonValue } from '../../generated/contract';
import { boundedNumber, changedBorder, chosenEntrance, entranceOf, transitionOf, type Border } from './elementStyle';

describe('changedBorder', () => {
  it.each<[string, JsonValue | null, Partial<Border>, Border]>([
    ['a colour with no border brings it in at width 1', null, { color: '#ff0000' }, { color: '#ff0000', width: 1 }],
    [
      'a colour on a 0-wide border likewise',
      { color: '#ffffff', width: 0 },
      { color: '#00ff00' },
      { color: '#00ff00', width: 1 },
    ],
    [
      'a colour on a visible border keeps its width',
      { color: '#ffffff', width: 6 },
      { color: '#0000ff' },
      { color: '#0000ff', width: 6 },
    ],
    ['a width with no border takes white', null, { width: 4 }, { color: '#ffffff', width: 4 }],
    ['a width of 0 stays 0', { color: '#ff0000', width: 3 }, { width: 0 }, { color: '#ff0000', width: 0 }],
    ['the width stays within 50', null, { width: 80 }, { color: '#ffffff', width: 50 }],
  ])('%s', (_, border, change, expected) => {
    expect(changedBorder(border, change)).toEqual(expected);
  });
});

describe('entrance', () => {
  it('a chosen animation starts at 400 ms with no delay; None removes it', () => {
    expect(chosenEntrance('slide-up')).toEqual({ type: 'slide-up', duration: 400, delay: 0 });
    expect(chosenEntrance('none')).toBeNull();
  });

  it.each<[JsonValue | null, ReturnType<typeof entranceOf>]>([
    [null, null],
    [{ type: 'none', duration: 300 }, null],
    [
      { type: 'zoom', duration: 900, delay: 200 },
      { type: 'zoom', duration: 900, delay: 200 },
    ],
    [{ type: 'fade' }, { type: 'fade', duration: 400, delay: 0 }],
  ])('%j reads as %j', (entrance, expected) => {
    expect(entranceOf(entrance)).toEqual(expected);
  });
});

describe('transitionOf', () => {
  it.each<[JsonValue | null, { type: string; duration: number }]>([
    [null, { type: 'fade', duration: 350 }],
    [
      { type: 'none', duration: 0 },
      { type: 'none', duration: 0 },
    ],
    [
      { type: 'spin', duration: 500 },
      { type: 'fade', duration: 500 },
    ],
    [
      { type: 'push', duration: 5000 },
      { type: 'push', duration: 2000 },
    ],
    [
      { type: 'zoom', duration: 'slow' },
      { type: 'zoom', duration: 350 },
    ],
  ])('%j reads as %j', (transition, expected) => {
    expect(transitionOf(transition)).toEqual(expected);
  });
});

describe('boundedNumber', () => {
  it.each<[string, number | null]>([
    ['', null],
    ['  ', null],
    ['abc', null],
    ['40', 40],
    ['3', 8],
    ['900', 200],
  ])('%j within 8..200 gives %j', (text, expected) => {
    expect(boundedNumber(text, 8, 200)).toBe(expected);
  });
});
