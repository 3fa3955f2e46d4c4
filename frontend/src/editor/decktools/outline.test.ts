import { describe, expect, it } from 'vitest';
import { createTextElement, textToSlideDoc } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { createEditorStore } from '../editorStore';
import { outlineGroups, slideTitle } from './outline';
import { removeSection, setSection } from './Outline';

const slide = (id: string, section?: unknown, contents: unknown[] = []): EditorSlide => ({
  id,
  background: null,
  // Contents as stored: an HTML string stays a string, a document stays a document.
  elements: contents.map((content, index) => ({
    ...createTextElement({ id: `${id}-${index}` }),
    content: content as never,
  })),
  ...(section === undefined ? {} : { section }),
});

describe('outline', () => {
  it('groups by trimmed section in the order of each group\u2019s first slide', () => {
    const groups = outlineGroups([
      slide('1', undefined),
      slide('2', 'Point One'),
      slide('3', '  '),
      slide('4', ' Point One '),
    ]);
    expect(groups.map((group) => [group.name, group.entries.map((entry) => entry.index)])).toEqual([
      [null, [0, 2]],
      ['Point One', [1, 3]],
    ]);
  });

  it('shows Point One before Ungrouped when a Point One slide comes first', () => {
    const groups = outlineGroups([slide('1', 'Point One'), slide('2'), slide('3', 'Point One')]);
    expect(groups.map((group) => group.name)).toEqual(['Point One', null]);
  });

  it.each([
    ['markup turned into spaces', ['<p>Grace</p><p>and&nbsp;peace</p>'], 'Grace and&nbsp;peace'],
    [
      'rich text by its text, texts joined',
      [textToSlideDoc('Amazing grace\nhow sweet'), 'the sound'],
      'Amazing grace how sweet the sound',
    ],
    ['cut to 64 characters', ['x'.repeat(80)], 'x'.repeat(64)],
    ['no text at all', ['  <br/> '], null],
  ])('title: %s', (_, contents, expected) => {
    expect(slideTitle(slide('s', undefined, contents))).toBe(expected);
  });

  it('sets the trimmed section of a slide and removes it, one step each; blank text changes nothing', () => {
    const store = createEditorStore(
      { id: 'd', name: 'D', version: 2, theme: null, masters: null, slides: [slide('1'), slide('2')] },
      { write: () => Promise.resolve() },
    );
    setSection(store, 1, '  Welcome ');
    expect(store.getState().deck.slides[1].section).toBe('Welcome');
    setSection(store, 1, '   ');
    expect(store.getState().history.index).toBe(1);
    removeSection(store, 1);
    expect('section' in store.getState().deck.slides[1]).toBe(false);
    expect(store.getState().history.index).toBe(2);
  });
});
