// The verse size of a preview card: the largest size, in whole points, at which the
// text fits 80% of the card's height, found in 16 halvings over a hidden paragraph.
export interface CardFitInput {
  text: string;
  fontFamily: string;
  fontSize: number;
  scale: number;
  boxWidth: number;
  boxHeight: number;
}

export const CARD_FIT_STEPS = 16;
export const CARD_FIT_MIN = 8;

/** The largest size tried: the smaller of 180 and 1.8 × max(font size, 24), scaled. */
export function cardFitMax(fontSize: number, scale: number): number {
  return Math.min(180, 1.8 * Math.max(fontSize, 24)) * scale;
}

/** The search itself, over a function that answers a size's text height. */
export function searchFit(largest: number, available: number, heightAt: (size: number) => number): number {
  let low = CARD_FIT_MIN;
  let high = largest;
  let best = CARD_FIT_MIN;
  for (let step = 0; step < CARD_FIT_STEPS; step++) {
    const middle = (low + high) / 2;
    if (heightAt(middle) <= available) {
      best = middle;
      low = middle + 0.25;
    } else {
      high = middle - 0.25;
    }
  }
  return Math.floor(best);
}

/** The fitted size, or null when the box or the sizes leave nothing to fit in. */
export function fitCardVerse(input: CardFitInput, doc: Document = document): number | null {
  const largest = cardFitMax(input.fontSize, input.scale);
  const available = input.boxHeight * 0.8;
  const width = Math.max(0, input.boxWidth - 128 * input.scale);
  if (largest <= 0 || available <= 0 || width <= 0) return null;
  const paragraph = doc.createElement('p');
  paragraph.style.cssText =
    'position:absolute;left:-10000px;top:0;visibility:hidden;margin:0;padding:0;text-align:center;' +
    'overflow-wrap:anywhere;word-break:break-word;line-height:1.25;white-space:pre-wrap;';
  paragraph.style.width = `${width}px`;
  paragraph.style.fontFamily = input.fontFamily;
  paragraph.textContent = input.text;
  doc.body.appendChild(paragraph);
  try {
    return searchFit(largest, available, (size) => {
      paragraph.style.fontSize = `${size}pt`;
      return paragraph.getBoundingClientRect().height;
    });
  } finally {
    paragraph.remove();
  }
}
