// An accepted AI deck plan as a new, ordinary presentation: one fixed layout per kind
// of planned slide, verse text taken only from the verified Scripture (never the
// model's references or wording), and the plan's emphasis as bold and accent-coloured
// runs of rich text. Pure functions; the slide edit uses the same pieces.
import type {
  AiDeckPlan,
  AiEmphasis,
  AiPlannedSlide,
  JsonValue,
  SlideElement,
  VerifiedScripture,
} from '../generated/contract';
import { newUuid } from '../lib/uuid';
import { createTextElement, type SlideDoc } from './elements';
import type { EditorSlide } from './layouts';

// A type, not an interface, so that a theme passes as the deck's JSON theme as it stands.
export type AiTheme = {
  id: string;
  name: string;
  defaultFontFamily: string;
  defaultFontSize: number;
  titleStyle: { font_family: string; font_size: number; color: string; bold: boolean };
  bodyStyle: { font_family: string; font_size: number; color: string };
  textColor: string;
  accentColor: string;
  background: { type: 'gradient'; from: string; to: string; angle: number };
};

export const ai_default_theme: AiTheme = {
  id: 'ai-default-theme',
  name: 'Midnight Amber',
  defaultFontFamily: 'Arial',
  defaultFontSize: 34,
  titleStyle: { font_family: 'Arial', font_size: 60, color: '#ffffff', bold: true },
  bodyStyle: { font_family: 'Arial', font_size: 34, color: '#ffffff' },
  textColor: '#ffffff',
  accentColor: '#f59e0b',
  background: { type: 'gradient', from: '#111827', to: '#1a1a2e', angle: 135 },
};

export interface AiPresentation {
  id: string;
  name: string;
  version: 2;
  theme: AiTheme;
  slides: EditorSlide[];
}

type Mark = { type: 'bold' } | { type: 'textStyle'; attrs: { color: string } };

export function emphasis_marks(style: string, accentColour: string): Mark[] {
  const bold: Mark = { type: 'bold' };
  const accent: Mark = { type: 'textStyle', attrs: { color: accentColour } };
  if (style === 'bold') return [bold];
  if (style === 'accent') return [accent];
  if (style === 'accent-bold') return [bold, accent];
  return [];
}

/**
 * The text lower-cased one character at a time, with the position in the original text
 * of every position in the lower-cased one. Lower-casing may change a character's length
 * ("İ" becomes two code units), so positions found in the copy are carried back through
 * this map instead of being used on the original as they are.
 */
function foldedWithMap(text: string): { folded: string; origin: number[] } {
  let folded = '';
  const origin: number[] = [];
  let at = 0;
  for (const character of text) {
    const lower = character.toLocaleLowerCase();
    for (let k = 0; k < lower.length; k += 1) origin.push(at);
    folded += lower;
    at += character.length;
  }
  origin.push(text.length);
  return { folded, origin };
}

interface Range {
  start: number;
  end: number;
  style: string;
}

function emphasisRanges(text: string, emphasis: readonly AiEmphasis[]): Range[] {
  const items = emphasis
    .filter((item) => item.text.trim() !== '')
    .map((item, order) => ({ item, order }))
    .sort((a, b) => b.item.text.length - a.item.text.length || a.order - b.order)
    .map(({ item }) => item);
  const { folded, origin } = foldedWithMap(text);
  const ranges: Range[] = [];
  for (const item of items) {
    const needle = item.text.toLocaleLowerCase();
    for (let from = folded.indexOf(needle); from !== -1; from = folded.indexOf(needle, from + needle.length)) {
      const start = origin[from];
      const end = origin[from + needle.length];
      if (end <= start) continue;
      if (ranges.some((taken) => start < taken.end && end > taken.start)) continue;
      ranges.push({ start, end, style: item.style });
    }
  }
  return ranges.sort((a, b) => a.start - b.start);
}

function paragraphOf(text: string, emphasis: readonly AiEmphasis[], accentColour: string): JsonValue {
  if (text === '') return { type: 'paragraph' };
  const nodes: JsonValue[] = [];
  let at = 0;
  for (const range of emphasisRanges(text, emphasis)) {
    if (range.start > at) nodes.push({ type: 'text', text: text.slice(at, range.start) });
    nodes.push({
      type: 'text',
      text: text.slice(range.start, range.end),
      marks: emphasis_marks(range.style, accentColour),
    });
    at = range.end;
  }
  if (at < text.length) nodes.push({ type: 'text', text: text.slice(at) });
  return { type: 'paragraph', content: nodes };
}

export function emphasis_to_rich_text(
  text: string,
  emphasisList: readonly AiEmphasis[],
  accentColour: string,
): SlideDoc {
  return { type: 'doc', content: [paragraphOf(text, emphasisList, accentColour)] };
}

export function bullets_to_rich_text(
  texts: readonly string[],
  emphasisList: readonly AiEmphasis[],
  accentColour: string,
): SlideDoc {
  const items = texts.map((text) => ({ type: 'listItem', content: [paragraphOf(text, emphasisList, accentColour)] }));
  return { type: 'doc', content: [{ type: 'bulletList', content: items }] };
}

/**
 * The reference shown above verified verses. A passage that runs into another chapter is
 * named from its first verse to its last, so the heading never claims less than the
 * slide shows.
 */
export function scripture_label(scripture: VerifiedScripture): string {
  const { verses } = scripture;
  if (verses.length === 0) return scripture.reference;
  const first = verses[0];
  const last = verses[verses.length - 1];
  const start = `${first.book} ${first.chapter}:${first.verse}`;
  if (first.book === last.book && first.chapter === last.chapter) {
    return first.verse === last.verse ? start : `${start}-${last.verse}`;
  }
  if (first.book === last.book) return `${start}–${last.chapter}:${last.verse}`;
  return `${start}–${last.book} ${last.chapter}:${last.verse}`;
}

export interface TextBox {
  x: number;
  y: number;
  w: number;
  h: number;
  z_index: number;
  role?: string;
  content: SlideDoc;
  font_size: number;
  font_family?: string;
  color?: string;
  align?: string;
  bold?: boolean;
  italic?: boolean;
}

/** A text box of a generated slide: centred, inheriting the theme's font and colour unless told. */
export function ai_text_element(box: TextBox): SlideElement {
  return createTextElement({
    x: box.x,
    y: box.y,
    w: box.w,
    h: box.h,
    z_index: box.z_index,
    role: box.role ?? null,
    content: box.content,
    font_size: box.font_size,
    font_family: box.font_family ?? 'inherit',
    color: box.color ?? 'inherit',
    align: box.align ?? 'center',
    v_align: 'middle',
    bold: box.bold ?? false,
    italic: box.italic ?? false,
    shadow: true,
    shadow_color: '#000000',
    autoSize: 'shrink',
  });
}

function slideElements(slide: AiPlannedSlide, plan: { title: string }, accent: string): SlideElement[] {
  const rich = (text: string) => emphasis_to_rich_text(text, slide.emphasis, accent);
  const verses = slide.scriptures.flatMap((scripture) => scripture.verses);
  if (slide.kind === 'title') {
    const elements = [
      ai_text_element({
        ...{ x: 9, y: 28, w: 82, h: 36, z_index: 1, role: 'title' },
        content: rich(slide.title || plan.title),
        font_size: 70,
        bold: true,
      }),
    ];
    if (slide.body.trim() !== '') {
      elements.push(
        ai_text_element({
          ...{ x: 15, y: 67, w: 70, h: 12, z_index: 2, role: 'footer' },
          content: rich(slide.body),
          font_size: 28,
        }),
      );
    }
    return elements;
  }
  if (slide.kind === 'scripture' && verses.length > 0) {
    const label = slide.scriptures.map(scripture_label).join(' · ');
    return [
      ai_text_element({
        ...{ x: 10, y: 12, w: 80, h: 14, z_index: 1, role: 'title' },
        content: emphasis_to_rich_text(label, [], accent),
        font_size: 38,
        color: accent,
        bold: true,
      }),
      ai_text_element({
        ...{ x: 11, y: 30, w: 78, h: 54, z_index: 2, role: 'body' },
        content: rich(verses.map((verse) => verse.text).join(' ')),
        font_size: 38,
        font_family: 'Georgia',
        italic: true,
      }),
    ];
  }
  if (slide.kind === 'quote') {
    return [
      ai_text_element({
        ...{ x: 11, y: 18, w: 78, h: 48, z_index: 1 },
        content: rich(slide.quote || slide.body),
        font_size: 50,
        font_family: 'Georgia',
        italic: true,
      }),
      ai_text_element({
        ...{ x: 15, y: 69, w: 70, h: 12, z_index: 2 },
        content: emphasis_to_rich_text(slide.attribution, [], accent),
        font_size: 28,
        color: accent,
        bold: true,
      }),
    ];
  }
  const bullets = slide.bullets.length > 0;
  return [
    ai_text_element({
      ...{ x: 8, y: 9, w: 84, h: 20, z_index: 1, role: 'title' },
      content: rich(slide.title),
      font_size: 54,
      bold: true,
    }),
    ai_text_element({
      ...{ x: 12, y: 32, w: 76, h: 55, z_index: 2, role: 'body' },
      content: bullets ? bullets_to_rich_text(slide.bullets, slide.emphasis, accent) : rich(slide.body),
      font_size: slide.kind === 'recap' ? 38 : 34,
      align: bullets ? 'left' : 'center',
    }),
  ];
}

export function planned_slide_to_slide(
  plannedSlide: AiPlannedSlide,
  plan: { title: string },
  theme: AiTheme,
): EditorSlide {
  const slide: EditorSlide = {
    id: newUuid(),
    background: { ...theme.background },
    elements: slideElements(plannedSlide, plan, theme.accentColor),
  };
  if (plannedSlide.speakerNotes !== '') slide.notes = plannedSlide.speakerNotes;
  return slide;
}

export function deck_plan_to_presentation(plan: AiDeckPlan): AiPresentation {
  const theme: AiTheme = { ...ai_default_theme, id: newUuid(), background: { ...ai_default_theme.background } };
  return {
    id: newUuid(),
    name: plan.title.trim() || 'AI Presentation',
    version: 2,
    theme,
    slides: plan.slides.map((slide) => planned_slide_to_slide(slide, plan, theme)),
  };
}
