// The preflight of a presentation: what may go wrong when it is shown on the
// audience screen (blank slides, missing media, content off the canvas, small or
// dense text). It only reports; the screens decide how to show the list. Each
// slide's findings are memoised by the slide object, so after a one-slide change
// only that slide is looked at again.
import { isRecord } from '../lib/records';

export type PreflightCode = 'blank-slide' | 'missing-source' | 'unsafe-geometry' | 'small-text' | 'dense-text';

export interface PreflightIssue {
  code: PreflightCode;
  severity: 'warning' | 'error';
  slideIndex: number;
  elementId?: string;
  message: string;
}

type Data = Record<string, unknown>;

const SMALL_TEXT_POINTS = 20;
const DENSE_ELEMENT_CHARACTERS = 450;
const DENSE_SLIDE_CHARACTERS = 700;

const blank = (value: unknown): boolean => typeof value !== 'string' || value.trim() === '';
const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

const squeeze = (text: string): string => text.replace(/\s+/g, ' ').trim();

function nodeText(node: unknown): string {
  if (!isRecord(node)) return '';
  const own = typeof node.text === 'string' ? node.text : '';
  const children = Array.isArray(node.content) ? node.content.map(nodeText).join(' ') : '';
  return `${own} ${children}`.trim();
}

/** The plain text of a text element; empty for any other kind. */
export function element_plain_text(element: unknown): string {
  if (!isRecord(element) || element.kind !== 'text') return '';
  const content = element.content;
  if (typeof content === 'string') return squeeze(content.replace(/<[^>]*>/g, ' '));
  return squeeze(nodeText(content));
}

// Every slide's findings with its number left open, by the slide object itself.
const slideFindings = new WeakMap<object, Array<Omit<PreflightIssue, 'slideIndex'>>>();

function findingsOf(slide: Data): Array<Omit<PreflightIssue, 'slideIndex'>> {
  const known = slideFindings.get(slide);
  if (known) return known;
  const findings: Array<Omit<PreflightIssue, 'slideIndex'>> = [];
  const elements = (Array.isArray(slide.elements) ? slide.elements : []).filter(isRecord);
  const visible = elements.filter((element) => element.hidden !== true && (num(element.opacity) ?? 1) > 0);
  const background = isRecord(slide.background) ? slide.background : null;
  const pictureBackground =
    background !== null && (background.type === 'image' || background.type === 'video') && !blank(background.value);
  if (visible.length === 0 && !pictureBackground) {
    findings.push({ code: 'blank-slide', severity: 'warning', message: 'Slide {} appears blank.' });
  }
  let total = 0;
  let denseElement = false;
  for (const element of visible) {
    const elementId = typeof element.id === 'string' ? element.id : undefined;
    if ((element.kind === 'image' || element.kind === 'video') && blank(element.content)) {
      findings.push({
        code: 'missing-source',
        severity: 'error',
        elementId,
        message: `Slide {} has a ${element.kind} with no media source.`,
      });
    }
    const [x, y, w, h] = [num(element.x) ?? 0, num(element.y) ?? 0, num(element.w) ?? 0, num(element.h) ?? 0];
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 100 || y + h > 100) {
      findings.push({
        code: 'unsafe-geometry',
        severity: 'error',
        elementId,
        message: 'Slide {} has content outside the canvas.',
      });
    }
    if (element.kind === 'text') {
      const text = element_plain_text(element);
      total += text.length;
      const size = num(element.font_size);
      if (size !== null && size < SMALL_TEXT_POINTS && text !== '') {
        findings.push({
          code: 'small-text',
          severity: 'warning',
          elementId,
          message: 'Slide {} uses text smaller than 20 pt.',
        });
      }
      if (text.length > DENSE_ELEMENT_CHARACTERS) {
        denseElement = true;
        findings.push({
          code: 'dense-text',
          severity: 'warning',
          elementId,
          message: `Slide {} has a dense text block (${text.length} characters).`,
        });
      }
    }
  }
  if (total > DENSE_SLIDE_CHARACTERS && !denseElement) {
    findings.push({
      code: 'dense-text',
      severity: 'warning',
      message: 'Slide {} may contain too much text for projection.',
    });
  }
  slideFindings.set(slide, findings);
  return findings;
}

/** The issues of a presentation, slide by slide in order. */
export function presentation_preflight(presentation: { slides?: unknown }): PreflightIssue[] {
  const slides = Array.isArray(presentation.slides) ? presentation.slides : [];
  const issues: PreflightIssue[] = [];
  slides.forEach((slide, slideIndex) => {
    if (!isRecord(slide)) return;
    for (const finding of findingsOf(slide)) {
      const issue: PreflightIssue = {
        ...finding,
        slideIndex,
        message: finding.message.replace('{}', String(slideIndex + 1)),
      };
      if (issue.elementId === undefined) delete issue.elementId;
      issues.push(issue);
    }
  });
  return issues;
}
