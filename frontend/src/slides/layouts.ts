// The standard slide layouts of the add-slide menu: a new slide with a colour
// background and its text boxes. Only the listed keys are set on each box.
import type { SlideBackground, SlideElement } from '../generated/contract';
import { newUuid } from '../lib/uuid';
import { createTextElement, textToSlideDoc } from './elements';

export interface EditorSlide {
  id: string;
  background: SlideBackground | null;
  elements: SlideElement[];
  [key: string]: unknown;
}

type Box = [
  text: string,
  x: number,
  y: number,
  w: number,
  h: number,
  z: number,
  size: number,
  family: string,
  color: string,
];

interface BoxStyle {
  bold?: boolean;
  italic?: boolean;
  shadow?: boolean;
}

const quote = '"An inspiring quote goes here."';

const LAYOUTS: Record<string, Array<[Box, BoxStyle]>> = {
  title: [[['Presentation Title', 10, 35, 80, 30, 1, 72, 'Georgia', '#ffffff'], { bold: true }]],
  blank: [],
  quote: [
    [[quote, 12, 20, 76, 40, 1, 52, 'Georgia', '#ffffff'], { italic: true, shadow: true }],
    [['— Attribution', 12, 62, 76, 12, 2, 30, 'Arial', '#f7b500'], { bold: true }],
  ],
  announcement: [
    [['Announcement Title', 10, 28, 80, 24, 1, 56, 'Arial', '#ffffff'], { bold: true }],
    [['Details go here — date, time, place.', 15, 56, 70, 20, 2, 32, 'Arial', '#c9d4de'], {}],
  ],
  imageCaption: [
    [['Image goes here', 15, 15, 70, 52, 1, 34, 'Arial', '#7d8d9d'], { italic: true }],
    [['Caption', 15, 70, 70, 14, 2, 26, 'Arial', '#ffffff'], {}],
  ],
  scripture: [
    [['John 3:16', 10, 14, 80, 14, 1, 40, 'Georgia', '#f7b500'], { bold: true }],
    [
      ['For God so loved the world, that he gave his only begotten Son…', 12, 32, 76, 50, 2, 36, 'Georgia', '#ffffff'],
      { italic: true, shadow: true },
    ],
  ],
};

const FALLBACK: Array<[Box, BoxStyle]> = [[['Insert Content', 10, 25, 80, 50, 1, 32, 'Arial', '#ffffff'], {}]];

/** A layout's text box: the factory's keys reset to unset except those the layout lists. */
function layoutBox([text, x, y, w, h, z, size, family, color]: Box, style: BoxStyle): SlideElement {
  return createTextElement({
    content: textToSlideDoc(text),
    x,
    y,
    w,
    h,
    z_index: z,
    font_size: size,
    font_family: family,
    color,
    align: 'center',
    v_align: 'middle',
    bold: style.bold ?? false,
    italic: style.italic ?? false,
    shadow: style.shadow ? true : null,
    shadow_color: style.shadow ? '#000000' : null,
    autoSize: null,
  });
}

/** A new slide of the add-slide menu; an unknown key gives the content layout. */
export function createSlideLayout(key: string): EditorSlide {
  const boxes = Object.hasOwn(LAYOUTS, key) ? LAYOUTS[key] : FALLBACK;
  return {
    id: newUuid(),
    background: { type: 'color', value: '#1a1a2e' },
    elements: boxes.map(([box, style]) => layoutBox(box, style)),
  };
}
