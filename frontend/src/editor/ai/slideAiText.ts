// The plain text the slide assistant reads and shows: an element's content (markup or a
// rich-text document) as lines, a slide's visible text with its speaker notes, and an
// answer's text as the operator previews it. Pure functions.
import type { AiPlannedSlide, SlideElement } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { scripture_label } from '../../slides/deckPlan';
import { sortedByZ } from '../elementOps';

const LINE_NODES = new Set(['paragraph', 'heading', 'listItem']);

function htmlPlainText(html: string): string {
  return (
    html
      .replace(/<\s*br\b[^>]*>/gi, '\n')
      .replace(/<\s*\/\s*(?:p|div|li|h[1-6])\s*>/gi, '\n')
      .replace(/<[^>]*>/g, '')
      .replace(/&nbsp;/g, '\u00a0')
      .replace(/&lt;/g, '<')
      .replace(/&gt;/g, '>')
      // Last, so "&amp;lt;" stays the text "&lt;" instead of becoming "<".
      .replace(/&amp;/g, '&')
      .replace(/\n{3,}/g, '\n\n')
      .trim()
  );
}

/** The text of one node; paragraphs, headings and list items with text go to `lines` instead. */
function nodeText(node: unknown, lines: string[]): string {
  if (!isRecord(node)) return '';
  if (node.type === 'text') return typeof node.text === 'string' ? node.text : '';
  const children = Array.isArray(node.content) ? node.content : [];
  const text = children.map((child) => nodeText(child, lines)).join('');
  if (typeof node.type === 'string' && LINE_NODES.has(node.type) && text.trim() !== '') {
    lines.push(text.trim());
    return '';
  }
  return text;
}

export function content_plain_text(content: unknown): string {
  if (typeof content === 'string') return htmlPlainText(content);
  if (!isRecord(content)) return '';
  const lines: string[] = [];
  const leftover = nodeText(content, lines);
  if (leftover.trim() !== '') lines.push(leftover.trim());
  return lines.join('\n').trim();
}

const isText = (element: SlideElement) => element.kind === 'text';

export function slide_ai_context(slide: { elements: readonly SlideElement[]; notes?: unknown }): string {
  const parts = sortedByZ(slide.elements)
    .filter((element) => isText(element) && !element.hidden)
    .map((element) => content_plain_text(element.content))
    .filter((text) => text !== '');
  const notes = typeof slide.notes === 'string' ? slide.notes.trim() : '';
  if (notes !== '') parts.push(`Speaker notes: ${notes}`);
  return parts.join('\n\n').trim();
}

export function edited_slide_preview_text(planned: AiPlannedSlide): string {
  if (planned.scriptures.length > 0)
    return planned.scriptures
      .map((scripture) => `${scripture_label(scripture)}\n${scripture.verses.map((verse) => verse.text).join(' ')}`)
      .join('\n\n');
  return [planned.title, planned.body, ...planned.bullets, planned.quote, planned.attribution]
    .map((text) => text.trim())
    .filter((text) => text !== '')
    .join('\n');
}
