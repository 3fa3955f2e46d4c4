import { describe, expect, it } from 'vitest';
import type { SlideElement } from '../../generated/contract';
import { ai_default_theme, bullets_to_rich_text, emphasis_to_rich_text } from '../../slides/deckPlan';
import { createImageElement, createTextElement } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { apply_regenerated_slide, apply_slide_edit_to_element, slideAiTheme } from './slideAiApply';
import { planned, scripture, verse } from '../../test/editor/slideAiTestData';

const ACCENT = '#123456';
const theme = { ...ai_default_theme, accentColor: ACCENT };
const rich = (text: string, answer = planned()) => emphasis_to_rich_text(text, answer.emphasis, ACCENT);
const emphasis = [{ text: 'grace', style: 'accent-bold' }];

describe('apply_slide_edit_to_element', () => {
  const element = createTextElement({ content: 'Saved by grace', align: 'center' });
  it.each([
    [
      'highlight marks the element’s own text',
      'highlight',
      planned({ body: 'other text', emphasis }),
      { content: rich('Saved by grace', planned({ emphasis })) },
    ],
    [
      'bullets become a list aligned left',
      'bullets',
      planned({ bullets: ['By grace', 'Through faith'], emphasis }),
      { content: bullets_to_rich_text(['By grace', 'Through faith'], emphasis, ACCENT), align: 'left' },
    ],
    [
      'shorten takes the trimmed body',
      'shorten',
      planned({ body: '  By grace  ', bullets: ['x'], emphasis }),
      { content: rich('By grace', planned({ emphasis })) },
    ],
    [
      'rewrite falls back to the bullets one a line',
      'rewrite',
      planned({ body: ' ', bullets: ['one', 'two'] }),
      { content: rich('one\ntwo') },
    ],
    ['speaker notes leave the element alone', 'speaker-notes', planned({ speakerNotes: 'n', body: 'b' }), {}],
  ] as const)('%s', (_, action, answer, expected) => {
    expect(apply_slide_edit_to_element(element, answer, action, ACCENT)).toEqual(expected);
  });
});

describe('apply_regenerated_slide', () => {
  const text = (id: string, fields: Partial<SlideElement> = {}) => createTextElement({ id, content: id, ...fields });
  const slideOf = (elements: SlideElement[], extra: Partial<EditorSlide> = {}): EditorSlide => ({
    id: 'slide-1',
    background: { type: 'color', value: '#102030' },
    elements,
    notes: 'Old notes',
    ...extra,
  });
  const contentOf = (slide: EditorSlide, id: string) => slide.elements.find((element) => element.id === id)!;

  it('without an unlocked text box builds the planned slide, keeping the slide’s id and background', () => {
    const slide = slideOf([text('locked', { locked: true }), createImageElement({ id: 'img' })]);
    const result = apply_regenerated_slide(slide, planned({ title: 'New', body: 'Body' }), theme, 'Deck');
    expect(result.id).toBe('slide-1');
    expect(result.background).toEqual(slide.background);
    expect(result.background).not.toBe(slide.background);
    expect(result.elements.map((element) => element.role)).toEqual(['title', 'body']);
    expect(result.elements[0].content).toEqual(rich('New'));
    expect(result).not.toHaveProperty('notes');
  });

  it('puts the heading in the title-role box and the body in the body-role box, leaving the rest alone', () => {
    const lockedBox = text('locked', { locked: true, z_index: 0 });
    const image = createImageElement({ id: 'img' });
    const slide = slideOf([
      text('first', { z_index: 1 }),
      text('body', { role: 'body', z_index: 2 }),
      text('title', { role: 'title', z_index: 3 }),
      lockedBox,
      image,
    ]);
    const answer = planned({ title: ' Grace ', body: 'Saved by grace', emphasis, speakerNotes: '  New notes ' });
    const result = apply_regenerated_slide(slide, answer, theme, 'Deck');
    expect(contentOf(result, 'title').content).toEqual(rich('Grace', answer));
    expect(contentOf(result, 'body').content).toEqual(rich('Saved by grace', answer));
    expect(contentOf(result, 'first')).toEqual(slide.elements[0]);
    expect(contentOf(result, 'locked')).toBe(lockedBox);
    expect(contentOf(result, 'img')).toBe(image);
    expect(result.notes).toBe('New notes');
  });

  it('without roles takes the lowest box as title and the next as body; bullets align left; blank notes keep the old ones', () => {
    const slide = slideOf([text('b', { z_index: 2, align: 'center' }), text('a', { z_index: 1 })]);
    const answer = planned({ bullets: ['one', 'two'], speakerNotes: '   ' });
    const result = apply_regenerated_slide(slide, answer, theme, 'Deck');
    expect(contentOf(result, 'a').content).toEqual(rich('Deck'));
    expect(contentOf(result, 'b')).toMatchObject({
      content: bullets_to_rich_text(['one', 'two'], [], ACCENT),
      align: 'left',
    });
    expect(result.notes).toBe('Old notes');
  });

  it('Scripture: the labels head the slide and the verse text is the body', () => {
    const slide = slideOf([text('a', { z_index: 1 }), text('b', { z_index: 2 })]);
    const answer = planned({
      kind: 'scripture',
      title: 'Ignored',
      scriptures: [
        scripture('John 3:16', verse('John', 3, 16, 'For God')),
        scripture('Ps 23:1', verse('Psalms', 23, 1, 'The LORD')),
      ],
    });
    const result = apply_regenerated_slide(slide, answer, theme, 'Deck');
    expect(contentOf(result, 'a').content).toEqual(rich('John 3:16 · Psalms 23:1'));
    expect(contentOf(result, 'b').content).toEqual(rich('For God The LORD'));
  });

  it.each([
    [
      'a quote slide gets heading, quote and attribution in its one box',
      planned({ title: 'Hope', quote: ' Be still ', attribution: 'Ps 46' }),
      rich('Hope\n\nBe still\n\nPs 46'),
      undefined,
    ],
    [
      'the body stands in for an empty quote',
      planned({ title: 'Hope', body: 'Rest' }),
      rich('Hope\n\nRest'),
      undefined,
    ],
    ['an empty heading gives the body alone', planned({ body: 'Just body' }), rich('Just body'), undefined],
    [
      'bullets go into the one box, aligned left',
      planned({ title: 'T', bullets: ['x'] }),
      bullets_to_rich_text(['x'], [], ACCENT),
      'left',
    ],
  ])('one box: %s', (_, answer, content, align) => {
    const result = apply_regenerated_slide(slideOf([text('only', { align: 'center' })]), answer, theme, 'Deck');
    expect(contentOf(result, 'only').content).toEqual(content);
    expect(contentOf(result, 'only').align).toBe(align ?? 'center');
  });
});

describe('slideAiTheme', () => {
  it.each([
    ['no theme gives the AI default', null, ai_default_theme.accentColor],
    ['a theme without an accent keeps the default accent', { textColor: '#fff' }, ai_default_theme.accentColor],
    ['the deck’s accent wins', { accentColor: '#abcdef' }, '#abcdef'],
  ])('%s', (_, deckTheme, accent) => {
    expect(slideAiTheme(deckTheme).accentColor).toBe(accent);
  });
});
