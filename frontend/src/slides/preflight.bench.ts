// Preflight of a 150-slide deck of 10 elements per slide: the first pass, and the pass
// after one slide changed, which looks at that slide alone (each slide's findings are
// kept by the slide object). Figures only:  npx vitest bench --run src/slides/preflight.bench.ts
import { bench, describe } from 'vitest';
import { createShapeElement, createTextElement } from './elements';
import { presentation_preflight } from './preflight';

const slide = (index: number) => ({
  id: `s${index}`,
  background: { type: 'color', value: '#1a1a2e' },
  elements: [
    ...Array.from({ length: 7 }, (_, line) =>
      createTextElement({
        content: `Point ${index}.${line}: ${'words of the sermon '.repeat(6)}`,
        y: 5 + line * 12,
        h: 10,
      }),
    ),
    ...Array.from({ length: 3 }, (_, shape) => createShapeElement({ x: shape * 30, y: 90, w: 20, h: 5 })),
  ],
});

const slides = Array.from({ length: 150 }, (_, index) => slide(index));
presentation_preflight({ slides });
let round = 0;

describe('preflight of 150 slides', () => {
  bench('first pass over a new deck', () => {
    presentation_preflight({ slides: slides.map((each) => ({ ...each })) });
  });
  bench('after a one-slide change', () => {
    const changed = slides.slice();
    changed[round++ % 150] = slide(1000 + round);
    presentation_preflight({ slides: changed });
  });
});
