import { describe, expect, it } from 'vitest';
import { element_plain_text, presentation_preflight } from './preflight';

const text = (id: string, content: unknown, extra: Record<string, unknown> = {}) => ({
  id,
  kind: 'text',
  x: 10,
  y: 10,
  w: 50,
  h: 20,
  content,
  ...extra,
});
const words = (count: number) => 'x'.repeat(count);

describe('preflight', () => {
  it.each([
    {
      name: 'a hidden element over a colour is blank',
      slide: { background: { type: 'color', value: '#000' }, elements: [text('t', 'Hi', { hidden: true })] },
      issues: [['blank-slide', 'warning', undefined, 'Slide 1 appears blank.']],
    },
    {
      name: 'a video background with a path is not blank',
      slide: { background: { type: 'video', value: 'intro.mp4' }, elements: [text('t', 'Hi', { opacity: 0 })] },
      issues: [],
    },
    {
      name: 'a picture with no source',
      slide: { elements: [{ id: 'i', kind: 'image', x: 0, y: 0, w: 10, h: 10, content: ' ' }] },
      issues: [['missing-source', 'error', 'i', 'Slide 1 has a image with no media source.']],
    },
    { name: 'x 90 with w 10 is inside', slide: { elements: [text('g', 'A', { x: 90, w: 10 })] }, issues: [] },
    {
      name: 'x 90 with w 11 is outside',
      slide: { elements: [text('g', 'A', { x: 90, w: 11 })] },
      issues: [['unsafe-geometry', 'error', 'g', 'Slide 1 has content outside the canvas.']],
    },
    {
      name: '18 pt with text',
      slide: { elements: [text('s', 'Hello', { font_size: 18 })] },
      issues: [['small-text', 'warning', 's', 'Slide 1 uses text smaller than 20 pt.']],
    },
    {
      name: '18 pt without text',
      slide: { elements: [text('s', '', { font_size: 18 }), text('u', 'Seen')] },
      issues: [],
    },
    {
      name: '400 and 400 characters make the slide dense',
      slide: { elements: [text('a', words(400)), text('b', words(400))] },
      issues: [['dense-text', 'warning', undefined, 'Slide 1 may contain too much text for projection.']],
    },
    {
      name: '451 characters make the element dense, not the slide',
      slide: { elements: [text('a', words(451)), text('b', words(300))] },
      issues: [['dense-text', 'warning', 'a', 'Slide 1 has a dense text block (451 characters).']],
    },
    {
      name: 'one element gives several issues in step order',
      slide: { elements: [{ id: 'v', kind: 'video', x: -1, y: 0, w: 10, h: 10, content: '' }] },
      issues: [
        ['missing-source', 'error', 'v', 'Slide 1 has a video with no media source.'],
        ['unsafe-geometry', 'error', 'v', 'Slide 1 has content outside the canvas.'],
      ],
    },
  ])('$name', ({ slide, issues }) => {
    const found = presentation_preflight({ slides: [slide] }).map((issue) => [
      issue.code,
      issue.severity,
      issue.elementId,
      issue.message,
    ]);
    expect(found).toEqual(issues);
  });

  it('numbers slides from one and keeps a slide issue without an element id', () => {
    const issues = presentation_preflight({ slides: [{ elements: [text('t', 'ok')] }, { elements: [] }] });
    expect(issues).toEqual([
      { code: 'blank-slide', severity: 'warning', slideIndex: 1, message: 'Slide 2 appears blank.' },
    ]);
  });

  it('a changed slide is looked at again; unchanged slides answer from memory', () => {
    const slides = [{ elements: [text('t', 'ok')] }, { elements: [text('t', 'ok', { font_size: 10 })] }];
    expect(presentation_preflight({ slides })).toHaveLength(1);
    const changed = [slides[0], { ...slides[1], elements: [text('t', 'ok', { font_size: 30 })] }];
    expect(presentation_preflight({ slides: changed })).toEqual([]);
  });

  it.each([
    { content: '<p>Hello</p><p>world</p>', plain: 'Hello world' },
    {
      content: {
        type: 'doc',
        content: [
          { type: 'paragraph', content: [{ type: 'text', text: 'Hello' }] },
          { type: 'paragraph', content: [{ type: 'text', text: ' big   world ' }] },
        ],
      },
      plain: 'Hello big world',
    },
    { content: null, plain: '' },
  ])('plain text of $plain', ({ content, plain }) => {
    expect(element_plain_text({ kind: 'text', content })).toBe(plain);
    expect(element_plain_text({ kind: 'image', content: 'x.png' })).toBe('');
  });
});
