import { describe, expect, it } from 'vitest';
import { createImageElement, createTextElement } from '../../slides/elements';
import { content_plain_text, edited_slide_preview_text, slide_ai_context } from './slideAiText';
import { planned, scripture, verse } from '../../test/editor/slideAiTestData';

const text = (value: string) => ({ type: 'text', text: value });
const node = (type: string, ...content: unknown[]) => ({ type, content });

describe('content_plain_text', () => {
  it.each([
    ['line-break tags in every spelling', 'a<br>b<br/>c<br />d< BR  / >e<br class="x">f', 'a\nb\nc\nd\ne\nf'],
    [
      'closing block tags end a line',
      '<p>one</p><div>two</div><ul><li>three</li></ul><h1>four</h1><H6>five</H6>six',
      'one\ntwo\nthree\nfour\nfive\nsix',
    ],
    ['other tags are dropped', '<span style="color:red">Grace</span> <b>alone</b>', 'Grace alone'],
    ['entities become characters', 'Faith&nbsp;&amp;&nbsp;works &lt;1&gt;', 'Faith\u00a0&\u00a0works <1>'],
    ['an escaped entity stays escaped once', 'a &amp;lt; b', 'a &lt; b'],
    ['three or more line breaks become two', '<p>a</p><p></p><p></p><p></p>b\n\n\n\nc', 'a\n\nb\n\nc'],
    ['the result is trimmed', '  <p> hello </p>  <br>', 'hello'],
  ])('a string: %s', (_, input, expected) => {
    expect(content_plain_text(input)).toBe(expected);
  });

  it.each([
    [
      'paragraphs one line each, blank ones left out',
      node('doc', node('paragraph', text(' Jesus '), text('wept ')), node('paragraph'), node('paragraph', text('  '))),
      'Jesus wept',
    ],
    [
      'list items through their paragraphs, headings too',
      node(
        'doc',
        node('heading', text('Title')),
        node(
          'bulletList',
          node('listItem', node('paragraph', text('one'))),
          node('listItem', node('paragraph', text('two'))),
        ),
      ),
      'Title\none\ntwo',
    ],
    [
      'text left over at the top comes last',
      node('doc', text(' loose '), node('paragraph', text('first'))),
      'first\nloose',
    ],
    [
      'marks and unknown nodes keep their text',
      node('doc', node('paragraph', { ...text('bold'), marks: [{ type: 'bold' }] }, node('span', text(' words')))),
      'bold words',
    ],
    ['something that is neither gives nothing', 42, ''],
    ['null gives nothing', null, ''],
  ])('a document: %s', (_, input, expected) => {
    expect(content_plain_text(input)).toBe(expected);
  });
});

describe('slide_ai_context', () => {
  it('joins visible text boxes by z order with a blank line, skipping hidden and empty ones, then the notes', () => {
    const slide = {
      elements: [
        createTextElement({ content: 'Back', z_index: 3 }),
        createTextElement({ content: 'Hidden', z_index: 1, hidden: true }),
        createImageElement({ content: 'media/a.png', z_index: 0 }),
        createTextElement({ content: { type: 'doc', content: [{ type: 'paragraph' }] }, z_index: 2 }),
        // A text box may hold its text as markup.
        { ...createTextElement({ z_index: 0 }), content: '<p>Front</p>' },
      ],
      notes: '  Pause here.  ',
    };
    expect(slide_ai_context(slide)).toBe('Front\n\nBack\n\nSpeaker notes: Pause here.');
  });

  it.each([
    ['blank notes are left out', { elements: [createTextElement({ content: 'Only' })], notes: '   ' }, 'Only'],
    ['notes alone', { elements: [], notes: 'Just notes' }, 'Speaker notes: Just notes'],
    ['nothing at all', { elements: [] }, ''],
  ])('%s', (_, slide, expected) => {
    expect(slide_ai_context(slide)).toBe(expected);
  });
});

describe('edited_slide_preview_text', () => {
  it('shows verified Scripture by label and verse text, ignoring the other fields', () => {
    const slide = planned({
      title: 'Ignored',
      body: 'Ignored too',
      scriptures: [
        scripture('John 3:16-17', verse('John', 3, 16, 'For God so loved'), verse('John', 3, 17, 'For God sent')),
        scripture('Psalm 23:1', verse('Psalm', 23, 1, 'The LORD is my shepherd')),
      ],
    });
    expect(edited_slide_preview_text(slide)).toBe(
      'John 3:16-17\nFor God so loved For God sent\n\nPsalm 23:1\nThe LORD is my shepherd',
    );
  });

  it.each([
    [
      'title, body, bullets, quote and attribution, trimmed, one a line',
      planned({ title: ' Hope ', body: 'Body', bullets: ['one ', ' two'], quote: 'Q', attribution: '— A' }),
      'Hope\nBody\none\ntwo\nQ\n— A',
    ],
    ['empty fields are left out', planned({ body: 'Only body', bullets: ['  '], quote: ' ' }), 'Only body'],
    ['an empty slide gives nothing', planned(), ''],
  ])('%s', (_, slide, expected) => {
    expect(edited_slide_preview_text(slide)).toBe(expected);
  });
});
