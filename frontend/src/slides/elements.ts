// The slide element factories and the conversions of a text box's content into
// the rich-text document the editor loads. Pure functions; no React, no store.
import type { JsonValue, SlideElement } from '../generated/contract';
import { isRecord } from '../lib/records';
import { newUuid } from '../lib/uuid';
import { htmlToSlideDoc, type SlideDoc } from './slideDoc';

export type { SlideDoc } from './slideDoc';

/** Every key of an element unset (null and absent mean the same to every reader). */
function blankElement(): SlideElement {
  return {
    id: '',
    kind: '',
    x: 0,
    y: 0,
    w: 0,
    h: 0,
    z_index: 1,
    rotation: null,
    flipX: null,
    flipY: null,
    entrance: null,
    content: '',
    font_size: null,
    font_family: null,
    color: null,
    align: null,
    v_align: null,
    bold: null,
    italic: null,
    opacity: null,
    locked: null,
    shadow: null,
    shadow_color: null,
    groupId: null,
    loop: null,
    muted: null,
    role: null,
    autoSize: null,
    shape: null,
    fillColor: null,
    strokeColor: null,
    strokeWidth: null,
    borderRadius: null,
    objectFit: null,
    objectPosition: null,
    filter: null,
    filterValue: null,
    border: null,
    name: null,
    hidden: null,
  };
}

const paragraph = (line: string): JsonValue =>
  line ? { type: 'paragraph', content: [{ type: 'text', text: line }] } : { type: 'paragraph' };

/** Plain text as a document: one paragraph per line, an empty line an empty paragraph. */
export function textToSlideDoc(text: string): SlideDoc {
  return { type: 'doc', content: text.split(/\r?\n/).map(paragraph) };
}

/** The document the editor loads for a text box's content. */
export function contentToSlideDoc(content: unknown): SlideDoc {
  if (isRecord(content)) return content as SlideDoc;
  const text = typeof content === 'string' ? content : '';
  if (!text.trim()) return { type: 'doc', content: [{ type: 'paragraph' }] };
  try {
    return htmlToSlideDoc(text);
  } catch (error) {
    console.warn('Slide text could not be read as HTML; its tags were dropped.', error);
    return { type: 'doc', content: [paragraph(text.replace(/<[^>]*>/g, ''))] };
  }
}

type Overrides = Partial<SlideElement>;

function make(defaults: Overrides, overrides: Overrides): SlideElement {
  return { ...blankElement(), id: newUuid(), ...defaults, ...overrides };
}

export function createTextElement(overrides: Overrides = {}): SlideElement {
  const content =
    typeof overrides.content === 'string' && overrides.content !== ''
      ? textToSlideDoc(overrides.content)
      : overrides.content;
  return make(
    {
      kind: 'text',
      x: 20,
      y: 35,
      w: 60,
      h: 30,
      z_index: 1,
      content: textToSlideDoc('Double-click to edit'),
      font_size: 48,
      font_family: 'Arial',
      color: '#ffffff',
      align: 'center',
      v_align: 'middle',
      bold: false,
      italic: false,
      shadow: true,
      shadow_color: '#000000',
      autoSize: 'fixed',
    },
    content === undefined ? overrides : { ...overrides, content },
  );
}

export function createImageElement(overrides: Overrides = {}): SlideElement {
  return make(
    {
      kind: 'image',
      x: 20,
      y: 15,
      w: 60,
      h: 70,
      z_index: 1,
      content: '',
      objectFit: 'contain',
      objectPosition: 'center',
      filter: 'none',
      filterValue: 0,
    },
    overrides,
  );
}

export function createVideoElement(overrides: Overrides = {}): SlideElement {
  return make(
    { kind: 'video', x: 15, y: 10, w: 70, h: 80, z_index: 1, content: '', loop: true, muted: true },
    overrides,
  );
}

export function createShapeElement(overrides: Overrides = {}): SlideElement {
  return make(
    { kind: 'shape', x: 25, y: 25, w: 50, h: 50, z_index: 1, shape: 'rect', fillColor: '#6366f1', opacity: 0.85 },
    overrides,
  );
}

/** A deep copy made through JSON text. */
export function cloneSlide<T>(slide: T): T {
  return JSON.parse(JSON.stringify(slide)) as T;
}
