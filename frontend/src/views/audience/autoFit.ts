// The largest verse size that fits: a binary search of 16 measurements over a
// hidden paragraph of the layer's width, in points.
export interface FitInput {
  text: string;
  fontFamily: string;
  fontSize: number;
  scale: number;
  layerWidth: number;
  layerHeight: number;
}

export const FIT_ROUNDS = 16;

export function fitUpperBound(fontSize: number, scale: number): number {
  return Math.min(180, Math.max(fontSize, 24) * 1.8) * scale;
}

/** The fitted size in whole points, or null when the layer has no size yet. */
export function fitVerse(input: FitInput, doc: Document = document): number | null {
  const height = input.layerHeight * 0.8;
  const width = Math.max(0, input.layerWidth - 128 * input.scale);
  if (height <= 0 || width <= 0) return null;
  // The paragraph sits in a box of its own whose layout is contained, so each of the
  // measurements lays out the paragraph alone, not the page around it.
  const box = doc.createElement('div');
  box.style.cssText =
    'position:absolute;left:0;top:0;width:0;height:0;overflow:hidden;visibility:hidden;contain:strict;';
  const paragraph = doc.createElement('p');
  paragraph.style.cssText =
    'position:absolute;left:0;top:0;margin:0;padding:0;text-align:center;' +
    'overflow-wrap:anywhere;word-break:break-word;line-height:1.25;white-space:pre-wrap;';
  box.appendChild(paragraph);
  paragraph.style.width = `${width}px`;
  paragraph.style.fontFamily = input.fontFamily;
  paragraph.textContent = input.text;
  doc.body.appendChild(box);
  let low = 10;
  let high = fitUpperBound(input.fontSize, input.scale);
  let best = 10;
  try {
    for (let round = 0; round < FIT_ROUNDS; round++) {
      const mid = (low + high) / 2;
      paragraph.style.fontSize = `${mid}pt`;
      if (paragraph.scrollHeight <= height) {
        best = mid;
        low = mid + 0.25;
      } else {
        high = mid - 0.25;
      }
    }
  } finally {
    box.remove();
  }
  return Math.floor(best);
}
