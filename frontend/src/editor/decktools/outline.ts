// The outline's model: slides grouped by their section (groups in the order of their
// first slide, slides without one under Ungrouped) and each slide's title line.
import { isRecord } from '../../lib/records';
import type { EditorSlide } from '../../slides/layouts';

export const TITLE_LENGTH = 64;

export interface OutlineEntry {
  index: number;
  slide: EditorSlide;
}

export interface OutlineGroup {
  /** The trimmed section name; null for the slides without one (Ungrouped). */
  name: string | null;
  entries: OutlineEntry[];
}

export function sectionOf(slide: EditorSlide): string | null {
  const section = typeof slide.section === 'string' ? slide.section.trim() : '';
  return section === '' ? null : section;
}

export function outlineGroups(slides: readonly EditorSlide[]): OutlineGroup[] {
  const groups = new Map<string | null, OutlineGroup>();
  slides.forEach((slide, index) => {
    const name = sectionOf(slide);
    let group = groups.get(name);
    if (!group) {
      group = { name, entries: [] };
      groups.set(name, group);
    }
    group.entries.push({ index, slide });
  });
  return [...groups.values()];
}

/** The text of a rich-text node: its own text, or its children's; blocks apart by a space. */
function docText(node: unknown): string {
  if (!isRecord(node)) return '';
  if (typeof node.text === 'string') return node.text;
  if (node.type === 'hardBreak') return ' ';
  const children = Array.isArray(node.content) ? node.content.map(docText) : [];
  return node.type === 'paragraph' || node.type === 'heading' ? children.join('') : children.join(' ');
}

const contentText = (content: unknown): string =>
  typeof content === 'string' ? content.replace(/<[^>]*>/g, ' ') : docText(content);

/** The slide's text, white space made single, cut to 64 characters; null when there is none. */
export function slideTitle(slide: EditorSlide): string | null {
  const text = slide.elements
    .filter((element) => element.kind === 'text')
    .map((element) => contentText(element.content))
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, TITLE_LENGTH);
  return text === '' ? null : text;
}
