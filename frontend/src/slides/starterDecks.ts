// The three built-in deck templates of the category "Starter": never stored and
// never deleted, listed before the saved templates. Each use builds fresh slides
// and elements with new ids, so inserted copies share nothing.
import type { SlideElement } from '../generated/contract';
import { newUuid } from '../lib/uuid';
import { createTextElement } from './elements';
import type { EditorSlide } from './layouts';

type Text = [text: string, y: number, h: number, size: number];
type StarterSlide = [background: string, texts: Text[]];

const STARTERS: Array<{ name: string; slides: StarterSlide[] }> = [
  {
    name: 'Sermon Series (3 slides)',
    slides: [
      [
        '#1a1a2e',
        [
          ['Sermon Series', 30, 25, 88],
          ['Title Goes Here', 60, 15, 40],
        ],
      ],
      [
        '#0f2438',
        [
          ['Main Point', 25, 20, 64],
          ['Supporting passage / notes', 55, 30, 36],
        ],
      ],
      [
        '#2a0f0f',
        [
          ['Closing & Call to Action', 35, 25, 52],
          ['Repeated line', 65, 15, 32],
        ],
      ],
    ],
  },
  {
    name: 'Worship Set (4 slides)',
    slides: [
      [
        '#132a13',
        [
          ['Song Title', 30, 25, 72],
          ['Key · Tempo info', 62, 12, 28],
        ],
      ],
      [
        '#132a13',
        [
          ['Verse 1', 20, 15, 40],
          ['Lines of the first verse', 40, 45, 34],
        ],
      ],
      [
        '#132a13',
        [
          ['Verse 2', 20, 15, 40],
          ['Lines of the second verse', 40, 45, 34],
        ],
      ],
      ['#132a13', [['Bridge / Outro', 30, 30, 52]]],
    ],
  },
  {
    name: 'Announcement Loop (2 slides)',
    slides: [
      [
        '#1a1a2e',
        [
          ['Upcoming Event', 25, 20, 56],
          ['Date · Time · Location', 55, 30, 34],
        ],
      ],
      [
        '#241a2e',
        [
          ['Ministry Spotlight', 30, 25, 48],
          ['How to get involved', 62, 20, 30],
        ],
      ],
    ],
  },
];

export const STARTER_CATEGORY = 'Starter';

export interface StarterTemplate {
  id: string;
  name: string;
  category: string;
  slide: null;
  slides: EditorSlide[];
  created_at: number;
}

function starterText([text, y, h, size]: Text): SlideElement {
  return createTextElement({
    content: text,
    x: 10,
    y,
    w: 80,
    h,
    font_size: size,
    font_family: 'Arial',
    color: '#ffffff',
    align: 'center',
    v_align: 'middle',
    bold: false,
  });
}

/** The names of the built-in deck templates, in list order. */
export const STARTER_NAMES: readonly string[] = STARTERS.map((starter) => starter.name);

/** A fresh copy of every built-in deck template, as a saved template would be inserted. */
export function starterTemplates(now: number = Date.now()): StarterTemplate[] {
  return STARTERS.map((starter) => ({
    id: newUuid(),
    name: starter.name,
    category: STARTER_CATEGORY,
    slide: null,
    slides: starter.slides.map(([background, texts]) => ({
      id: newUuid(),
      background: { type: 'color' as const, value: background },
      elements: texts.map(starterText),
    })),
    created_at: now,
  }));
}

/** The slides a template inserts: a non-empty list wins, else its one slide, else none. */
export function templateSlides(template: { slide?: unknown; slides?: unknown }): unknown[] {
  if (Array.isArray(template.slides) && template.slides.length > 0) return template.slides;
  return template.slide ? [template.slide] : [];
}
