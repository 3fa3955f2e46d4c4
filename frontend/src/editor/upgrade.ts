// Opening a deck: a copy the editor owns, and the older (version 1) form brought to
// version 2 — a theme, a background record per slide, text blocks as elements,
// text content as documents and only the known transitions.
import type { CustomPresentation, DeckTheme, JsonValue, SlideBackground, SlideElement } from '../generated/contract';
import { isRecord } from '../lib/records';
import { contentToSlideDoc, createTextElement } from '../slides/elements';
import type { EditorSlide } from '../slides/layouts';
import { newUuid } from '../store/items';
import { slideRecord } from '../workspaces/studio/slideRecord';
import type { EditorDeck } from './elementOps';

type Data = Record<string, unknown>;

const TRANSITIONS = new Set(['none', 'fade', 'dissolve', 'slide-up', 'slide-left', 'push', 'zoom']);

export function defaultTheme(): DeckTheme {
  return {
    id: newUuid(),
    name: 'Default',
    defaultFontFamily: 'Arial',
    defaultFontSize: 32,
    titleStyle: { fontFamily: 'Arial', fontSize: 60, color: '#ffffff', bold: true },
    bodyStyle: { fontFamily: 'Arial', fontSize: 32, color: '#ffffff' },
    textColor: '#ffffff',
    accentColor: '#f59e0b',
    background: { type: 'color', value: '#1a1a2e' },
    paragraphStyles: [
      { id: 'body', name: 'Body', fontSize: 32, color: '#ffffff' },
      {
        id: 'quote',
        name: 'Quote',
        fontFamily: 'Georgia',
        fontSize: 28,
        italic: true,
        color: '#e2e8f0',
        indent: '1.2em',
      },
      { id: 'header', name: 'Header', fontSize: 48, bold: true, color: '#ffffff' },
    ],
  };
}

const pick = (data: Data, camel: string, snake: string): unknown => data[camel] ?? data[snake];
const text = (value: unknown): string | null => (typeof value === 'string' && value ? value : null);

function upgradedBackground(slide: Data): SlideBackground {
  // A second-format background, as the console wrote it.
  if (isRecord(slide.background)) return slide.background as SlideBackground;
  const video = text(pick(slide, 'backgroundVideo', 'background_video'));
  if (video)
    return {
      type: 'video',
      value: video,
      loop: pick(slide, 'backgroundVideoLoop', 'background_video_loop') !== false,
      muted: pick(slide, 'backgroundVideoMuted', 'background_video_muted') !== false,
    };
  const image = text(pick(slide, 'backgroundImage', 'background_image'));
  if (image) return { type: 'image', value: image, objectFit: 'cover' };
  return { type: 'color', value: text(pick(slide, 'backgroundColor', 'background_color')) ?? '#1a1a2e' };
}

function blockElement(block: unknown, y: number, zIndex: number): SlideElement | null {
  if (!isRecord(block)) return null;
  const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
  return createTextElement({
    content: text(block.text) ?? '',
    x: 10,
    y,
    w: 80,
    h: 35,
    z_index: zIndex,
    ...(number(block.size ?? block.font_size) !== null ? { font_size: number(block.size ?? block.font_size) } : {}),
    ...(text(block.font ?? block.font_family) ? { font_family: text(block.font ?? block.font_family) } : {}),
    ...(text(block.color) ? { color: text(block.color) } : {}),
    ...(typeof block.bold === 'boolean' ? { bold: block.bold } : {}),
    ...(typeof block.italic === 'boolean' ? { italic: block.italic } : {}),
    ...(text(block.align) ? { align: text(block.align) } : {}),
  });
}

function upgradedElements(slide: Data): SlideElement[] {
  const own = Array.isArray(slide.elements) ? (slide.elements as SlideElement[]) : [];
  if (own.length > 0) return own;
  const top = typeof slide.headerHeightPct === 'number' ? slide.headerHeightPct : 35;
  const header = slide.headerEnabled === false ? null : blockElement(slide.header, top, 1);
  const body = blockElement(slide.body, top + 15, 2);
  return [header, body].filter((element): element is SlideElement => element !== null);
}

function upgradedElement(element: SlideElement): SlideElement {
  let next = element;
  if (next.kind === 'shape')
    next = {
      ...next,
      shape: next.shape ?? 'rect',
      fillColor: next.fillColor ?? (next as { color?: string | null }).color ?? null,
    };
  if (next.kind === 'text' && typeof next.content === 'string')
    next = { ...next, content: contentToSlideDoc(next.content) };
  return next;
}

function upgradedTransition(value: unknown): JsonValue | undefined {
  if (!isRecord(value) || typeof value.type !== 'string' || !TRANSITIONS.has(value.type)) return undefined;
  const duration = typeof value.duration === 'number' && Number.isFinite(value.duration) ? value.duration : 350;
  return { ...(value as Record<string, JsonValue>), duration: Math.min(2000, Math.max(0, duration)) };
}

function upgradedSlide(raw: unknown): EditorSlide {
  const slide: Data = isRecord(raw) ? raw : {};
  const upgraded: EditorSlide = {
    id: text(slide.id) ?? newUuid(),
    background: upgradedBackground(slide),
    elements: upgradedElements(slide).map(upgradedElement),
  };
  if (typeof slide.notes === 'string') upgraded.notes = slide.notes;
  if (slide.masterRef !== undefined && slide.masterRef !== null) upgraded.masterRef = slide.masterRef;
  if (typeof slide.section === 'string') upgraded.section = slide.section;
  const transition = upgradedTransition(slide.transition);
  if (transition !== undefined) upgraded.transition = transition;
  return upgraded;
}

/** The deck the editor works on: a deep copy, upgraded to version 2 when older. */
export function openDeck(presentation: CustomPresentation | EditorDeck): EditorDeck {
  const copy = JSON.parse(JSON.stringify(presentation)) as EditorDeck;
  if (typeof copy.version === 'number' && copy.version >= 2) return copy;
  return {
    ...copy,
    version: 2,
    theme: copy.theme ?? defaultTheme(),
    masters: copy.masters ?? null,
    slides: (Array.isArray(copy.slides) ? copy.slides : []).map(upgradedSlide),
  };
}

/** The deck as the save command takes it: every slide a whole record, unset keys empty. */
export const deckRecord = (deck: EditorDeck): CustomPresentation => ({
  ...deck,
  slides: deck.slides.map((slide) => slideRecord(slide)),
});
