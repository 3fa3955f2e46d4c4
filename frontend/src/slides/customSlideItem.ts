// A slide of a presentation as the display item every window draws: a copy of
// the slide at the moment it was built, with the presentation's name and theme.
import type { CustomSlideData, DisplayItem, JsonValue, SlideElement } from '../generated/contract';
import { isRecord } from '../lib/records';

type Data = Record<string, unknown>;

/** The item of slide `index` (callers ask only for slides that exist). */
export function buildCustomSlideItem(
  presentation: { id: string; name: string },
  slides: readonly unknown[],
  index: number,
  theme: JsonValue | null | undefined,
): DisplayItem {
  const slide: Data = isRecord(slides[index]) ? (slides[index] as Data) : {};
  const data = {
    presentation_id: presentation.id,
    presentation_name: presentation.name,
    slide_index: index,
    slide_count: slides.length,
    background: (slide.background ?? null) as JsonValue | null,
    elements: (Array.isArray(slide.elements) ? slide.elements : []) as SlideElement[],
    notes: typeof slide.notes === 'string' ? slide.notes : null,
    theme: theme ?? null,
    section: typeof slide.section === 'string' ? slide.section : null,
    transition: (slide.transition ?? null) as JsonValue | null,
  } as CustomSlideData;
  return { type: 'CustomSlide', data };
}

/** A node's text and its children's, depth first, with nothing between them. */
function nodeText(node: unknown): string {
  if (!isRecord(node)) return '';
  const own = typeof node.text === 'string' ? node.text : '';
  return own + (Array.isArray(node.content) ? node.content.map(nodeText).join('') : '');
}

/** The text form of a custom-slide item: its text elements' texts, one per line. */
export function customSlideText(elements: unknown): string {
  if (!Array.isArray(elements)) return '';
  return elements
    .filter((element): element is Data => isRecord(element) && element.kind === 'text')
    .map((element) => (typeof element.content === 'string' ? element.content : nodeText(element.content)))
    .join('\n');
}
