// The largest verse size that fits, in points: a binary search of 16 rounds over the
// heights of a hidden paragraph of the layer's width.
//
// Laying out a long verse is the expensive step, so the search asks its question
// ("does the paragraph fit at this size?") through a memo that answers from what
// earlier layouts already proved: the paragraph's height only grows with the size,
// and its height is its line count times the height of one line. Between two sizes
// that lay out in the same number of lines every size lays out in that number too,
// so a one-line probe (cheap: one glyph) settles the question there. The search
// visits the same sizes and takes the same turns as one that lays the paragraph out
// every round; it only lays it out less often. Finished fits are kept by text, box
// and font, so a verse fitted while staged is ready when it goes live.

export interface FitInput {
  text: string;
  fontFamily: string;
  fontSize: number;
  scale: number;
  layerWidth: number;
  layerHeight: number;
}

export const FIT_ROUNDS = 16;
const LOWEST = 10;

export function fitUpperBound(fontSize: number, scale: number): number {
  return Math.min(180, Math.max(fontSize, 24) * 1.8) * scale;
}

/** The width and height the verse text may use in a layer, in CSS pixels. */
export function fitBox(input: FitInput): { width: number; height: number } {
  return { width: Math.max(0, input.layerWidth - 128 * input.scale), height: input.layerHeight * 0.8 };
}

/** The search itself: the best size that fits (not yet rounded down). */
export function searchFit(upper: number, fits: (size: number) => boolean, lowest = LOWEST): number {
  let low = lowest;
  let high = upper;
  let best = lowest;
  for (let round = 0; round < FIT_ROUNDS; round++) {
    const mid = (low + high) / 2;
    if (fits(mid)) {
      best = mid;
      low = mid + 0.25;
    } else {
      high = mid - 0.25;
    }
  }
  return best;
}

/** What the search measures: heights in CSS pixels of the paragraph at a size in points. */
export interface FitMeasurer {
  /** The whole verse paragraph (expensive: lays out the text). */
  text(size: number): number;
  /** One line of the same family and line height (cheap). */
  line(size: number): number;
  /** A first guess of the answer, or null; only steers which sizes are laid out first. */
  guess(available: { width: number; height: number }, upper: number): number | null;
}

interface Known {
  size: number;
  fits: boolean;
  /** Whole lines, or null when the height is not a whole number of lines (then nothing is inferred). */
  lines: number | null;
}

/** Answers "fits at this size?" from earlier layouts where they settle it, else lays out. */
export function memoFits(measurer: FitMeasurer, height: number): (size: number) => boolean {
  const known: Known[] = [];
  let trustLines = true;
  // One line's height only grows with the size too: between two probed sizes with the
  // same line height every size has it.
  const lineHeights: Array<{ size: number; height: number }> = [];
  const lineAt = (size: number): number => {
    let below: { size: number; height: number } | null = null;
    let above: { size: number; height: number } | null = null;
    for (const entry of lineHeights) {
      if (entry.size === size) return entry.height;
      if (entry.size < size) below = entry;
      else if (!above) above = entry;
    }
    if (below && above && below.height === above.height) return below.height;
    const measured = measurer.line(size);
    lineHeights.push({ size, height: measured });
    lineHeights.sort((a, b) => a.size - b.size);
    return measured;
  };
  const layOut = (size: number): boolean => {
    const textHeight = measurer.text(size);
    const line = lineAt(size);
    const lines = line > 0 ? textHeight / line : NaN;
    const whole = Number.isInteger(lines) && lines > 0 ? lines : null;
    // A paragraph whose height is no multiple of its line (a taller fallback font on one
    // line) gives no ground for inference: every later question is laid out.
    if (whole === null) trustLines = false;
    const fits = textHeight <= height;
    known.push({ size, fits, lines: whole });
    known.sort((a, b) => a.size - b.size);
    return fits;
  };
  return (size) => {
    if (!trustLines) return layOut(size);
    let below: Known | null = null;
    let above: Known | null = null;
    for (const entry of known) {
      if (entry.size >= size && entry.fits) return true;
      if (entry.size <= size && !entry.fits) return false;
      if (entry.size <= size) below = entry;
      else if (!above) above = entry;
    }
    if (below && above && below.lines !== null && below.lines === above.lines) {
      return below.lines * lineAt(size) <= height;
    }
    return layOut(size);
  };
}

/** The fitted size for a measurer: the search over the memo, seeded around a guess. */
export function fitWith(measurer: FitMeasurer, available: { width: number; height: number }, upper: number): number {
  const fits = memoFits(measurer, available.height);
  const guess = measurer.guess(available, upper);
  if (guess !== null && Number.isFinite(guess) && guess > LOWEST) {
    // Two layouts just below and above the guess: when they share a line count, every
    // round of the search that falls between them is settled by the one-line probe.
    // When even the upper one fits, the upper bound is tried too: a short verse that
    // fits there fits in every round.
    fits(Math.max(LOWEST, Math.min(upper, guess * 0.96)));
    const above = Math.min(upper, guess * 1.04);
    if (fits(above) && above < upper) fits(upper);
  }
  return Math.floor(searchFit(upper, fits));
}

// ---- The document's paragraph ----

const BOX_STYLE = 'position:absolute;left:0;top:0;width:0;height:0;overflow:hidden;visibility:hidden;contain:strict;';
const PARAGRAPH_STYLE =
  'position:absolute;left:0;top:0;margin:0;padding:0;text-align:center;' +
  'overflow-wrap:anywhere;word-break:break-word;line-height:1.25;white-space:pre-wrap;';

let canvasContext: CanvasRenderingContext2D | null | undefined;

function context2d(doc: Document): CanvasRenderingContext2D | null {
  if (canvasContext === undefined) {
    try {
      canvasContext = doc.createElement('canvas').getContext('2d');
    } catch {
      canvasContext = null;
    }
  }
  return canvasContext;
}

/** A guess from the text's width at 100 pt, wrapped greedily as one long run per line break. */
export function guessSize(
  doc: Document,
  text: string,
  family: string,
  available: { width: number; height: number },
  upper: number,
): number | null {
  const context = context2d(doc);
  if (!context) return null;
  context.font = `100pt ${family}`;
  const widths = text.split('\n').map((part) => context.measureText(part).width);
  if (!widths.every(Number.isFinite)) return null;
  const heightAt = (size: number) =>
    widths.reduce((sum, width) => sum + Math.max(1, Math.ceil((((width * size) / 100) * 1.06) / available.width)), 0) *
    size *
    (4 / 3) *
    1.25;
  let low = LOWEST;
  let high = upper;
  for (let round = 0; round < 24; round++) {
    const mid = (low + high) / 2;
    if (heightAt(mid) <= available.height) low = mid;
    else high = mid;
  }
  return low;
}

export function documentMeasurer(doc: Document, input: FitInput, width: number) {
  const box = doc.createElement('div');
  box.style.cssText = BOX_STYLE;
  const paragraph = doc.createElement('p');
  paragraph.style.cssText = PARAGRAPH_STYLE;
  paragraph.style.width = `${width}px`;
  paragraph.style.fontFamily = input.fontFamily;
  paragraph.textContent = input.text;
  // The one-line probe: same family and line height, one glyph, no width limit.
  const probe = doc.createElement('p');
  probe.style.cssText = PARAGRAPH_STYLE;
  probe.style.whiteSpace = 'pre';
  probe.style.fontFamily = input.fontFamily;
  probe.textContent = 'x';
  box.append(paragraph, probe);
  doc.body.appendChild(box);
  const measurer: FitMeasurer = {
    text(size) {
      paragraph.style.fontSize = `${size}pt`;
      return paragraph.scrollHeight;
    },
    line(size) {
      probe.style.fontSize = `${size}pt`;
      return probe.scrollHeight;
    },
    guess: (available, upper) => guessSize(doc, input.text, input.fontFamily, available, upper),
  };
  return { measurer, remove: () => box.remove() };
}

// ---- Finished fits ----

const CACHE_LIMIT = 64;
const cache = new Map<string, number>();

function cacheKey(input: FitInput, width: number, height: number, upper: number): string {
  return JSON.stringify([input.text, input.fontFamily, upper, width, height]);
}

/** Forgets every finished fit (the fonts changed, so every measurement may have). */
export function clearFitCache(): void {
  cache.clear();
}

/** A finished fit for exactly this text, box and font, or undefined. */
export function cachedFit(input: FitInput): number | undefined {
  const { width, height } = fitBox(input);
  return cache.get(cacheKey(input, width, height, fitUpperBound(input.fontSize, input.scale)));
}

let watchingFonts = false;

/** The fitted size in whole points, or null when the layer has no size yet. */
export function fitVerse(input: FitInput, doc: Document = document): number | null {
  const { width, height } = fitBox(input);
  if (height <= 0 || width <= 0) return null;
  if (!watchingFonts) {
    // A font that finishes loading changes every measurement made with its fallback.
    watchingFonts = true;
    (doc.fonts as FontFaceSet | undefined)?.addEventListener?.('loadingdone', clearFitCache);
  }
  const upper = fitUpperBound(input.fontSize, input.scale);
  const key = cacheKey(input, width, height, upper);
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  const { measurer, remove } = documentMeasurer(doc, input, width);
  let size: number;
  try {
    size = fitWith(measurer, { width, height }, upper);
  } finally {
    remove();
  }
  if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  cache.set(key, size);
  return size;
}
