import { describe, expect, it } from 'vitest';
import type { SlideElement } from '../generated/contract';
import {
  cloneSlide,
  contentToSlideDoc,
  createImageElement,
  createShapeElement,
  createTextElement,
  createVideoElement,
  textToSlideDoc,
} from './elements';
import { createSlideLayout } from './layouts';
import { starterTemplates, STARTER_NAMES, templateSlides } from './starterDecks';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// The keys a factory or layout set (null means unset).
const setKeys = (element: SlideElement) =>
  Object.fromEntries(Object.entries(element).filter(([key, value]) => value !== null && key !== 'id'));

const paragraphs = (...lines: string[]) => textToSlideDoc(lines.join('\n'));

describe('element factories', () => {
  it.each([
    {
      name: 'text',
      make: createTextElement,
      set: {
        kind: 'text',
        x: 20,
        y: 35,
        w: 60,
        h: 30,
        z_index: 1,
        content: paragraphs('Double-click to edit'),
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
    },
    {
      name: 'image',
      make: createImageElement,
      set: {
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
    },
    {
      name: 'video',
      make: createVideoElement,
      set: { kind: 'video', x: 15, y: 10, w: 70, h: 80, z_index: 1, content: '', loop: true, muted: true },
    },
    {
      name: 'shape',
      make: createShapeElement,
      set: {
        kind: 'shape',
        x: 25,
        y: 25,
        w: 50,
        h: 50,
        z_index: 1,
        content: '',
        shape: 'rect',
        fillColor: '#6366f1',
        opacity: 0.85,
      },
    },
  ])('$name: a new UUID and the defaults', ({ make, set }) => {
    const element = make();
    expect(element.id).toMatch(UUID);
    expect(Object.keys(element)).toHaveLength(40);
    expect(setKeys(element)).toEqual(set);
    expect(make().id).not.toBe(element.id);
  });

  it.each([
    { content: '', expected: '' },
    { content: 'A\n\nB', expected: paragraphs('A', '', 'B') },
    { content: 'A\r\nB', expected: paragraphs('A', 'B') },
  ])('a text element made with $content', ({ content, expected }) => {
    expect(createTextElement({ content }).content).toEqual(expected);
  });

  it('overrides win, the id included', () => {
    expect(createShapeElement({ id: 'mine', shape: 'circle' })).toMatchObject({ id: 'mine', shape: 'circle' });
  });

  it('A, an empty line and B hold three paragraphs, the middle one empty', () => {
    expect(textToSlideDoc('A\n\nB').content).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'A' }] },
      { type: 'paragraph' },
      { type: 'paragraph', content: [{ type: 'text', text: 'B' }] },
    ]);
    expect(textToSlideDoc('').content).toEqual([{ type: 'paragraph' }]);
  });

  it.each([
    { name: 'a document as it is', content: paragraphs('x'), expected: paragraphs('x') },
    { name: 'blanks', content: '   ', expected: { type: 'doc', content: [{ type: 'paragraph' }] } },
    { name: 'null', content: null, expected: { type: 'doc', content: [{ type: 'paragraph' }] } },
  ])('the editor loads $name', ({ content, expected }) => {
    expect(contentToSlideDoc(content)).toEqual(expected);
  });

  it('a clone shares nothing with its slide', () => {
    const slide = { id: 's', elements: [createTextElement()] };
    const copy = cloneSlide(slide);
    expect(copy).toEqual(slide);
    copy.elements[0].x = 99;
    expect(slide.elements[0].x).toBe(20);
  });
});

describe('slide layouts', () => {
  it.each([
    { key: 'title', boxes: [['Presentation Title', 10, 35, 80, 30, 1, 72, 'Georgia', '#ffffff', true, false]] },
    { key: 'blank', boxes: [] },
    {
      key: 'quote',
      boxes: [
        ['"An inspiring quote goes here."', 12, 20, 76, 40, 1, 52, 'Georgia', '#ffffff', false, true],
        ['— Attribution', 12, 62, 76, 12, 2, 30, 'Arial', '#f7b500', true, false],
      ],
    },
    {
      key: 'announcement',
      boxes: [
        ['Announcement Title', 10, 28, 80, 24, 1, 56, 'Arial', '#ffffff', true, false],
        ['Details go here — date, time, place.', 15, 56, 70, 20, 2, 32, 'Arial', '#c9d4de', false, false],
      ],
    },
    {
      key: 'imageCaption',
      boxes: [
        ['Image goes here', 15, 15, 70, 52, 1, 34, 'Arial', '#7d8d9d', false, true],
        ['Caption', 15, 70, 70, 14, 2, 26, 'Arial', '#ffffff', false, false],
      ],
    },
    {
      key: 'scripture',
      boxes: [
        ['John 3:16', 10, 14, 80, 14, 1, 40, 'Georgia', '#f7b500', true, false],
        [
          'For God so loved the world, that he gave his only begotten Son…',
          12,
          32,
          76,
          50,
          2,
          36,
          'Georgia',
          '#ffffff',
          false,
          true,
        ],
      ],
    },
    { key: 'toString', boxes: [['Insert Content', 10, 25, 80, 50, 1, 32, 'Arial', '#ffffff', false, false]] },
  ])('$key', ({ key, boxes }) => {
    const slide = createSlideLayout(key);
    expect(slide.id).toMatch(UUID);
    expect(slide.background).toEqual({ type: 'color', value: '#1a1a2e' });
    expect(
      slide.elements.map((element) => [
        (element.content as unknown as { content: Array<{ content: Array<{ text: string }> }> }).content[0].content[0]
          .text,
        element.x,
        element.y,
        element.w,
        element.h,
        element.z_index,
        element.font_size,
        element.font_family,
        element.color,
        element.bold,
        element.italic,
      ]),
    ).toEqual(boxes);
    for (const element of slide.elements) {
      expect(element.id).toMatch(UUID);
      expect([element.kind, element.align, element.v_align, element.autoSize]).toEqual([
        'text',
        'center',
        'middle',
        null,
      ]);
    }
    // The two boxes that ask for a shadow name its colour; the others leave both unset.
    const shadowed = slide.elements.filter((element) => element.shadow !== null);
    expect(shadowed.every((element) => element.shadow_color === '#000000')).toBe(true);
  });
});

describe('starter decks', () => {
  it('three decks of fresh slides in the Starter category', () => {
    const [sermon, worship, announcements] = starterTemplates(1765862400123);
    expect(STARTER_NAMES).toEqual([
      'Sermon Series (3 slides)',
      'Worship Set (4 slides)',
      'Announcement Loop (2 slides)',
    ]);
    expect([sermon.slides.length, worship.slides.length, announcements.slides.length]).toEqual([3, 4, 2]);
    expect(sermon.category).toBe('Starter');
    expect(sermon.created_at).toBe(1765862400123);
    expect(sermon.slides[2].background).toEqual({ type: 'color', value: '#2a0f0f' });
    const title = sermon.slides[0].elements[0];
    expect(setKeys(title)).toMatchObject({
      x: 10,
      w: 80,
      y: 30,
      h: 25,
      font_size: 88,
      font_family: 'Arial',
      color: '#ffffff',
      align: 'center',
      v_align: 'middle',
      bold: false,
      content: paragraphs('Sermon Series'),
    });
    expect(worship.slides[3].elements).toHaveLength(1);
    const again = starterTemplates();
    expect(again[0].slides[0].id).not.toBe(sermon.slides[0].id);
    expect(again[0].slides[0].elements[0].id).not.toBe(title.id);
  });

  it.each([
    { name: 'a non-empty list wins', template: { slide: 'one', slides: ['a', 'b'] }, slides: ['a', 'b'] },
    { name: 'an empty list gives the slide', template: { slide: 'one', slides: [] }, slides: ['one'] },
    { name: 'neither inserts nothing', template: { slide: null, slides: null }, slides: [] },
  ])('templates: $name', ({ template, slides }) => {
    expect(templateSlides(template)).toEqual(slides);
  });
});
