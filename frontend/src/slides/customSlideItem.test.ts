import { describe, expect, it } from 'vitest';
import type { DisplayItem } from '../generated/contract';
import {
  itemAccent,
  itemDescription,
  itemKey,
  itemLabel,
  itemLiveStrip,
  itemTextForm,
  itemTile,
  itemZoneCaption,
  kindName,
} from '../store/items';
import { buildCustomSlideItem } from './customSlideItem';
import { textToSlideDoc } from './elements';

const deck = { id: 'deck-7', name: 'Harvest' };
const slides = [0, 1, 2, 3, 4].map((index) => ({
  id: `s${index}`,
  background: { type: 'color', value: '#111' },
  elements: [],
  notes: index === 2 ? 'Breathe' : null,
  section: 'Intro',
  transition: { type: 'fade', duration: 300 },
  groupId: 'left behind',
}));

describe('the custom-slide item', () => {
  it('slide 3 of 5 is named, described and captioned as the console shows it', () => {
    const item = buildCustomSlideItem(deck, slides, 2, { textColor: '#eee' });
    expect(Object.keys(item.data)).toEqual([
      'presentation_id',
      'presentation_name',
      'slide_index',
      'slide_count',
      'background',
      'elements',
      'notes',
      'theme',
      'section',
      'transition',
    ]);
    expect(itemKey(item)).toBe('custom-deck-7-2');
    expect(itemLabel(item)).toBe('Harvest – Slide 3');
    expect(itemDescription(item)).toBe('Harvest (S3)');
    expect(itemTile(item)).toBe('STUDIO: Harvest — Slide 3');
    expect(itemZoneCaption(item)).toBe('Harvest · S3');
    expect(itemLiveStrip(item)).toEqual({
      title: 'Harvest',
      detail: null,
      progress: { value: 0.6, slide: 3, count: 5 },
    });
    expect(itemAccent(item)).toBe('purple');
    expect(kindName(item)).toBe('Slide');
  });

  it('a deck without slides shows no progress', () => {
    const item = { type: 'CustomSlide', data: { presentation_name: 'Empty', slide_index: 0, slide_count: 0 } };
    expect(itemLiveStrip(item as unknown as DisplayItem)?.progress).toBeNull();
  });

  it.each([
    {
      name: 'two paragraphs join without a separator; elements join by a line',
      elements: [
        { kind: 'text', content: { type: 'doc', content: textToSlideDoc('Hello\nWorld').content } },
        { kind: 'image', content: 'cross.png' },
        { kind: 'text', content: '<b>Second</b> box' },
      ],
      text: 'HelloWorld\n<b>Second</b> box',
    },
    { name: 'no text elements', elements: [{ kind: 'shape' }], text: '' },
  ])('text form: $name', ({ elements, text }) => {
    const item = buildCustomSlideItem(deck, [{ id: 's', elements }], 0, null);
    expect(itemTextForm(item)).toBe(text);
  });
});
