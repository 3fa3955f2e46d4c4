import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';
import { htmlToReact, keptStyle, textContent } from '../views/audience/SlideView';
import { isSafeCssValue } from './cssSafety';
import { FifoCache } from './fifoCache';
import { htmlToSlideDoc, sanitizeSlideHtml, slideDocToHtml } from './slideDoc';

describe('the slide HTML sanitizer', () => {
  it.each([
    { name: 'plain text is returned as it is', html: 'a & b', kept: 'a & b' },
    { name: 'a script becomes its text', html: '<p>x<script>alert(1)</script></p>', kept: '<p>xalert(1)</p>' },
    { name: 'a picture draws nothing', html: '<p>a<img src="x" onerror="alert(1)">b</p>', kept: '<p>ab</p>' },
    { name: 'event attributes are dropped', html: '<span onclick="go()" title="t">t</span>', kept: '<span>t</span>' },
    {
      name: 'url( loses its declaration and keeps the others',
      html: '<span style="color: red; background-color: url(http://x/y)">t</span>',
      kept: '<span style="color: red">t</span>',
    },
    { name: 'expression(', html: '<p style="color: expression (alert(1))">t</p>', kept: '<p>t</p>' },
    { name: 'javascript:', html: '<p style="font-family: JavaScript:alert(1)">t</p>', kept: '<p>t</p>' },
    {
      name: 'behavior:',
      html: '<p style="margin: 1px; behavior : url(x.htc)">t</p>',
      kept: '<p style="margin: 1px">t</p>',
    },
    {
      name: 'a CSS escape hiding url(',
      html: '<span style="background-color: u\\72l(http://x/y); color: blue">t</span>',
      kept: '<span style="color: blue">t</span>',
    },
    {
      name: 'an escape in the property name',
      html: '<span style="backgr\\6fund: red; font-weight: 700">t</span>',
      kept: '<span style="font-weight: 700">t</span>',
    },
    { name: 'properties off the list', html: '<p style="position: fixed; top: 0">t</p>', kept: '<p>t</p>' },
    {
      name: 'only the rich-text class survives',
      html: '<p class="evil slide-rich-text other">t</p><span class="evil">u</span>',
      kept: '<p class="slide-rich-text">t</p><span>u</span>',
    },
    { name: 'links become their text', html: '<a href="javascript:x()">go</a>', kept: 'go' },
    { name: 'comments are dropped', html: '<p>a<!-- hidden -->b</p>', kept: '<p>ab</p>' },
  ])('$name', ({ html, kept }) => {
    expect(sanitizeSlideHtml(html)).toBe(kept);
  });

  it.each(['u\\72l(x)', 'URL (x)', 'expression(x)', 'javascript:x', 'behavior:x', 'red\\9'])(
    'the style filter of the screen drops %s as well',
    (value) => {
      expect(isSafeCssValue(value)).toBe(false);
      expect(keptStyle(`color: ${value}; margin: 2px`)).toEqual({ margin: '2px' });
    },
  );

  it('HTML drawn on the screen keeps the same tags and styles', () => {
    const html = '<p style="color: u\\72l(x); margin: 1px">a<script>b</script><img src=x><b>c</b></p>';
    expect(renderToStaticMarkup(<>{htmlToReact(html)}</>)).toBe('<p style="margin:1px">ab<b>c</b></p>');
  });
});

// A text run's look, whichever way the markup expresses it.
interface Run {
  text: string;
  look: string;
}

function runsOf(html: string): Run[] {
  const root = new DOMParser().parseFromString(`<div>${html}</div>`, 'text/html').body.firstElementChild as Element;
  const runs: Run[] = [];
  const walk = (node: Node, look: Record<string, string>) => {
    if (node.nodeType === 3) {
      if (node.textContent) runs.push({ text: node.textContent, look: JSON.stringify(look) });
      return;
    }
    if (node.nodeType !== 1) return;
    const element = node as HTMLElement;
    const next = { ...look };
    const tag = element.tagName;
    if (tag === 'B' || tag === 'STRONG') next.weight = '700';
    if (tag === 'I' || tag === 'EM') next.style = 'italic';
    if (tag === 'U') next.decoration = 'underline';
    if (/^(P|H[1-3]|LI|UL|OL)$/.test(tag)) next.block = `${look.block ?? ''}/${tag}`;
    const style = element.style;
    for (const property of ['color', 'font-family', 'font-size', 'line-height', 'text-align', 'font-weight']) {
      const value = style.getPropertyValue(property);
      // The screen scales point sizes with the slide (calc(24pt * k)); the size asked is the same.
      const unscaled = value.replace(/\s+/g, '').replace(/^calc\((.*)\*var\(--slide-k,1\)\)$/, '$1');
      if (value) next[property === 'font-weight' ? 'weight' : property] = unscaled;
    }
    if (style.getPropertyValue('font-style')) next.style = style.getPropertyValue('font-style');
    if (style.getPropertyValue('text-decoration')) next.decoration = style.getPropertyValue('text-decoration');
    element.childNodes.forEach((child) => walk(child, next));
  };
  walk(root, {});
  return runs;
}

const text = (value: string, marks: unknown[] = []) => ({ type: 'text', text: value, marks });
const doc = (...content: unknown[]) => ({ type: 'doc', content });

describe('documents on the screen and in the schema', () => {
  it.each([
    {
      name: 'bold, italic and underline',
      doc: doc({
        type: 'paragraph',
        content: [text('a', [{ type: 'bold' }]), text('b', [{ type: 'italic' }]), text('c', [{ type: 'underline' }])],
      }),
    },
    {
      name: 'the four inline extensions and the colour',
      doc: doc({
        type: 'paragraph',
        content: [
          text('styled', [
            { type: 'textStyle', attrs: { color: '#ff0000', font: 'Lora', fontSize: '24pt', lineHeight: '1.5' } },
          ]),
        ],
      }),
    },
    {
      name: 'alignment and a paragraph style',
      doc: doc(
        { type: 'paragraph', attrs: { textAlign: 'center' }, content: [text('mid')] },
        { type: 'paragraph', attrs: { dataStyle: 'font-family: Georgia; color: #00ff00' }, content: [text('styled')] },
      ),
    },
    {
      name: 'headings and lists',
      doc: doc(
        { type: 'heading', attrs: { level: 2 }, content: [text('Title')] },
        {
          type: 'bulletList',
          content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [text('one')] }] }],
        },
      ),
    },
    {
      name: 'an unsafe colour is dropped on both sides',
      doc: doc({ type: 'paragraph', content: [text('x', [{ type: 'textStyle', attrs: { color: 'u\\72l(x)' } }])] }),
    },
  ])('$name draws the same runs as the schema HTML', ({ doc: document }) => {
    const screen = renderToStaticMarkup(<>{textContent(document)}</>);
    expect(runsOf(screen)).toEqual(runsOf(slideDocToHtml(document)));
  });

  it('a document the schema cannot read draws an empty paragraph, with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(slideDocToHtml(doc({ type: 'mystery' }))).toBe('<p></p>');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('older HTML content opens as a document', () => {
    expect(htmlToSlideDoc('<p style="text-align: center">A <b>B</b></p>')).toEqual(
      doc({
        type: 'paragraph',
        attrs: { dataStyle: null, textAlign: 'center' },
        content: [
          { type: 'text', text: 'A ' },
          { type: 'text', text: 'B', marks: [{ type: 'bold' }] },
        ],
      }),
    );
  });
});

describe('the conversion cache', () => {
  it('forgets its oldest entry first, and a hit does not renew it', () => {
    const cache = new FifoCache<number>(2);
    cache.set('a', 1);
    cache.set('b', 2);
    expect(cache.get('a')).toBe(1);
    cache.set('c', 3);
    expect([cache.get('a'), cache.get('b'), cache.get('c'), cache.size]).toEqual([undefined, 2, 3, 2]);
  });
});
