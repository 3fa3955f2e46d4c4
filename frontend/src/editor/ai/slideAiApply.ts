// What an accepted slide-assistant answer does to the slide: the element's new content,
// or the whole slide rebuilt into its own text boxes, and the one editor change that
// carries it. Nothing here stages or sends anything live.
import type { AiPlannedSlide, AiSlideEditRequest, SlideElement } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import {
  ai_default_theme,
  bullets_to_rich_text,
  emphasis_to_rich_text,
  planned_slide_to_slide,
  scripture_label,
  type AiTheme,
} from '../../slides/deckPlan';
import type { SlideDoc } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { sortedByZ, updateElement } from '../elementOps';
import { shownSlide, type EditorStore } from '../editorStore';
import { content_plain_text } from './slideAiText';

export const SLIDE_AI_ACTIONS = [
  'shorten',
  'rewrite',
  'bullets',
  'highlight',
  'speaker-notes',
  'regenerate-slide',
] as const;
export type SlideAiAction = (typeof SLIDE_AI_ACTIONS)[number];

/** The actions that rewrite one text element (the others work on the slide). */
export const ELEMENT_ACTIONS: readonly SlideAiAction[] = ['shorten', 'rewrite', 'bullets', 'highlight'];

/**
 * The deck's theme, or the AI default when the deck has none. A deck theme without an
 * accent colour takes the default accent, so emphasis never carries an empty colour.
 */
export function slideAiTheme(theme: unknown): AiTheme {
  if (!isRecord(theme)) return ai_default_theme;
  const accent = typeof theme.accentColor === 'string' && theme.accentColor ? theme.accentColor : null;
  return { ...ai_default_theme, ...(theme as Partial<AiTheme>), accentColor: accent ?? ai_default_theme.accentColor };
}

export function apply_slide_edit_to_element(
  element: SlideElement,
  answer: AiPlannedSlide,
  action: SlideAiAction,
  accent: string,
): Partial<SlideElement> {
  const rich = (text: string): SlideElement['content'] => emphasis_to_rich_text(text, answer.emphasis, accent);
  switch (action) {
    case 'highlight':
      return { content: rich(content_plain_text(element.content)) };
    case 'bullets':
      return {
        content: bullets_to_rich_text(answer.bullets, answer.emphasis, accent),
        align: 'left',
      };
    case 'shorten':
    case 'rewrite':
      return { content: rich(answer.body.trim() || answer.bullets.join('\n').trim()) };
    default:
      return {};
  }
}

const asContent = (doc: SlideDoc) => doc;

export function apply_regenerated_slide(
  slide: EditorSlide,
  planned: AiPlannedSlide,
  theme: AiTheme,
  deckName: string,
): EditorSlide {
  const taken = sortedByZ(slide.elements).filter((element) => element.kind === 'text' && !element.locked);
  if (taken.length === 0) {
    const built = planned_slide_to_slide(planned, { title: deckName }, theme);
    return { ...built, id: slide.id, background: structuredClone(slide.background) };
  }
  const accent = theme.accentColor;
  const rich = (text: string) => emphasis_to_rich_text(text, planned.emphasis, accent);
  const scriptures = planned.scriptures.length > 0;
  const bullets = !scriptures && planned.bullets.length > 0;
  const quoteOrBody = planned.quote || planned.body;
  let heading = planned.title.trim();
  let body: SlideDoc;
  if (scriptures) {
    heading = planned.scriptures.map(scripture_label).join(' · ');
    body = rich(planned.scriptures.flatMap((scripture) => scripture.verses.map((verse) => verse.text)).join(' '));
  } else if (bullets) body = bullets_to_rich_text(planned.bullets, planned.emphasis, accent);
  else body = rich(quoteOrBody);

  const titleBox = taken.find((element) => element.role === 'title') ?? taken[0];
  const bodyBox =
    taken.find((element) => element.role === 'body' && element !== titleBox) ??
    taken.find((element) => element !== titleBox) ??
    null;
  const changes = new Map<string, Partial<SlideElement>>();
  const bodyChange = { content: asContent(body), ...(bullets ? { align: 'left' } : {}) };
  if (bodyBox) {
    changes.set(titleBox.id, { content: asContent(rich(heading || deckName)) });
    changes.set(bodyBox.id, bodyChange);
  } else if (bullets || scriptures || heading === '') {
    changes.set(titleBox.id, bodyChange);
  } else {
    const text = [heading, quoteOrBody, planned.attribution]
      .map((part) => part.trim())
      .filter((part) => part !== '')
      .join('\n\n');
    changes.set(titleBox.id, { content: asContent(rich(text)) });
  }
  const elements = slide.elements.map((element) => {
    const change = changes.get(element.id);
    return change ? { ...element, ...change } : element;
  });
  const notes = planned.speakerNotes.trim();
  return { ...slide, elements, ...(notes !== '' ? { notes } : {}) };
}

/** The slide and element a preview was asked for. */
export interface SlideAiTarget {
  slideId: string;
  /** The one selected text element, or null when the slide itself is the source. */
  elementId: string | null;
}

export function slideAiRequest(
  jobId: string,
  action: SlideAiAction,
  content: string,
  slideContext: string,
  presentationTitle: string,
  bibleVersion: string,
): AiSlideEditRequest {
  // An empty model asks the back end for its own default.
  return { jobId, action, content, slideContext, presentationTitle, bibleVersion, model: '' };
}

/**
 * Applies an accepted answer to the shown slide as one editor change. Answers false (and
 * changes nothing) when the slide is no longer the shown one, or when the element it was
 * asked for is gone or has been locked since.
 */
export function applySlideAnswer(
  store: EditorStore,
  target: SlideAiTarget,
  action: SlideAiAction,
  answer: AiPlannedSlide,
): boolean {
  const state = store.getState();
  const slide = shownSlide(state);
  if (!slide || slide.id !== target.slideId) return false;
  const theme = slideAiTheme(state.deck.theme);
  let next: EditorSlide;
  if (ELEMENT_ACTIONS.includes(action)) {
    const element = slide.elements.find((candidate) => candidate.id === target.elementId);
    if (!element || element.kind !== 'text' || element.locked) return false;
    const change = apply_slide_edit_to_element(element, answer, action, theme.accentColor);
    next = { ...slide, elements: updateElement(slide.elements, element.id, change) };
  } else if (action === 'speaker-notes') next = { ...slide, notes: answer.speakerNotes };
  else next = apply_regenerated_slide(slide, answer, theme, state.deck.name);
  const slides = [...state.deck.slides];
  slides[state.slideIndex] = next;
  state.change({ ...state.deck, slides });
  const ids = new Set(next.elements.map((element) => element.id));
  store.getState().select(store.getState().selection.filter((id) => ids.has(id)));
  store.getState().setEditing(null);
  return true;
}
