import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cachedFit, clearFitCache, fitUpperBound, fitVerse, fitWith, searchFit, type FitMeasurer } from './autoFit';

// A stand-in for the web view's layout: words wrap greedily at a width proportional to
// the size, and the paragraph is its line count times a whole-pixel line height, the
// way the engine lays out `line-height: 1.25`. `extra` adds pixels that are no whole
// line (a taller fallback glyph on one line).
function layoutModel(text: string, width: number, { extra = 0, guess = null as number | null } = {}): FitMeasurer {
  const paragraphs = text.split('\n').map((part) => part.split(' ').map((word) => word.length));
  const lineHeight = (size: number) => Math.floor(size * (4 / 3) * 1.25);
  const lines = (size: number) => {
    const char = size * (4 / 3) * 0.52;
    let count = 0;
    for (const words of paragraphs) {
      let used = -1;
      count += 1;
      for (const letters of words) {
        const wordWidth = letters * char;
        if (used >= 0 && used + char + wordWidth > width) {
          count += 1;
          used = -1;
        }
        // A word wider than the line breaks anywhere: it fills whole lines.
        if (wordWidth > width) {
          count += Math.floor(wordWidth / width);
          used = wordWidth % width;
        } else {
          used = used < 0 ? wordWidth : used + char + wordWidth;
        }
      }
    }
    return count;
  };
  return {
    text: (size) => lines(size) * lineHeight(size) + (lines(size) > 3 ? extra : 0),
    line: lineHeight,
    guess: () => guess,
  };
}

/** The plain search: the paragraph laid out in every round. */
const plainFit = (measurer: FitMeasurer, height: number, upper: number) =>
  Math.floor(searchFit(upper, (size) => measurer.text(size) <= height));

const SCRIBES =
  "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; ";
const LONG = SCRIBES.repeat(6).slice(0, 800);

describe('verse auto-fit search', () => {
  it.each([
    { name: 'an 800-character verse on a full-HD layer', text: LONG, width: 1792, height: 864, upper: 129.6 },
    { name: 'the same verse on a small preview', text: LONG, width: 420, height: 230, upper: 43.2 },
    { name: 'a one-word verse reaches the upper bound', text: 'Jesus wept.', width: 1792, height: 864, upper: 129.6 },
    { name: 'a short verse', text: 'For God so loved the world', width: 1792, height: 864, upper: 129.6 },
    {
      name: 'a verse range with line breaks',
      text: `1. ${SCRIBES}\n2. ${SCRIBES}\n3. ${SCRIBES}`,
      width: 1200,
      height: 600,
      upper: 129.6,
    },
    { name: 'a word longer than the line', text: 'a'.repeat(300), width: 900, height: 500, upper: 129.6 },
    { name: 'too long to fit even at the bottom', text: LONG.repeat(8), width: 300, height: 120, upper: 129.6 },
    { name: 'a 4K layer', text: LONG.slice(0, 600), width: 3584, height: 1728, upper: 259.2 },
  ])('$name: the same size as laying out every round', ({ text, width, height, upper }) => {
    const expected = plainFit(layoutModel(text, width), height, upper);
    for (const guess of [null, expected, 11, upper - 1, expected * 1.5]) {
      expect(fitWith(layoutModel(text, width, { guess }), { width, height }, upper)).toBe(expected);
    }
    // Heights that are no whole number of lines: nothing inferred, the same answer.
    const uneven = plainFit(layoutModel(text, width, { extra: 7 }), height, upper);
    expect(fitWith(layoutModel(text, width, { extra: 7, guess: expected }), { width, height }, upper)).toBe(uneven);
  });

  it('lays the long verse out far less often than once per round', () => {
    const model = layoutModel(LONG, 1792, { guess: 40 });
    const laidOut: number[] = [];
    const counting: FitMeasurer = { ...model, text: (size) => (laidOut.push(size), model.text(size)) };
    fitWith(counting, { width: 1792, height: 864 }, 129.6);
    // Every layout it skipped was settled by an earlier one: the sizes laid out are distinct.
    expect(new Set(laidOut).size).toBe(laidOut.length);
    expect(laidOut.length).toBeLessThan(16);
  });

  it.each([
    { fontSize: 72, scale: 1, expected: 129.6 },
    { fontSize: 12, scale: 1, expected: 43.2 },
    { fontSize: 120, scale: 1, expected: 180 },
    { fontSize: 72, scale: 2, expected: 259.2 },
  ])('upper bound for font size $fontSize at scale $scale', ({ fontSize, scale, expected }) => {
    expect(fitUpperBound(fontSize, scale)).toBeCloseTo(expected, 6);
  });
});

describe('fitted sizes are kept by text, box and font', () => {
  // The test document has no canvas: the search runs without a first guess.
  const getContext = HTMLCanvasElement.prototype.getContext;
  beforeEach(() => {
    HTMLCanvasElement.prototype.getContext = (() => null) as typeof getContext;
  });
  afterEach(() => {
    clearFitCache();
    HTMLCanvasElement.prototype.getContext = getContext;
  });
  const input = {
    text: 'For God so loved the world',
    fontFamily: 'Georgia, serif',
    fontSize: 72,
    scale: 1,
    layerWidth: 1920,
    layerHeight: 1080,
  };

  it('a fitted verse is found again; another box, font or text is not', () => {
    const size = fitVerse(input);
    expect(size).not.toBeNull();
    expect(cachedFit(input)).toBe(size);
    expect(cachedFit({ ...input, layerWidth: 1280 })).toBeUndefined();
    expect(cachedFit({ ...input, fontFamily: 'Arial' })).toBeUndefined();
    expect(cachedFit({ ...input, text: 'For God so loved' })).toBeUndefined();
    clearFitCache();
    expect(cachedFit(input)).toBeUndefined();
  });

  it('a layer without a size fits nothing and keeps nothing', () => {
    expect(fitVerse({ ...input, layerHeight: 0 })).toBeNull();
    expect(fitVerse({ ...input, layerWidth: 100, scale: 1 })).toBeNull();
    expect(cachedFit({ ...input, layerHeight: 0 })).toBeUndefined();
  });
});
