import { describe, expect, it } from 'vitest';
import type { Song } from '../../generated/contract';
import { songDisplayItem } from '../../songs/songFunctions';
import { slideItem, slideTexts } from './ZoneContentDrawer';

const element = (kind: string, content: unknown) => ({ kind, content });

describe('zone content pickers', () => {
  it.each<[string, unknown, string[]]>([
    ['no elements', { elements: [] }, []],
    [
      'plain texts, the first three',
      { elements: ['One', 'Two', 'Three', 'Four'].map((text) => element('text', text)) },
      ['One', 'Two', 'Three'],
    ],
    [
      'pictures and rich text skipped',
      { elements: [element('image', 'a.png'), element('text', { doc: [] }), element('text', ' Welcome ')] },
      ['Welcome'],
    ],
    ['not a slide', null, []],
  ])('%s', (_, slide, texts) => {
    expect(slideTexts(slide)).toEqual(texts);
  });

  it('a slide pick carries the presentation, its index and count', () => {
    const item = slideItem({ id: 'p1', name: 'Welcome' }, [{ elements: [] }, { elements: [element('text', 'Hi')] }], 1);
    expect(item).toMatchObject({
      type: 'CustomSlide',
      data: { presentation_id: 'p1', presentation_name: 'Welcome', slide_index: 1, slide_count: 2 },
    });
  });

  it('a song pick is the first page of its arrangement in its own style', () => {
    const song = {
      id: 's1',
      title: 'Amazing Grace',
      author: 'Newton',
      sections: [
        { id: 'v1', label: 'Verse 1', lines: ['Amazing grace'] },
        { id: 'c', label: 'Chorus', lines: ['My chains are gone'] },
      ],
      arrangement: [],
      arrangement_steps: [{ section_id: 'c' }, { section_id: 'v1' }, { section_id: 'c' }],
      style: 'LowerThird',
    } as unknown as Song;
    expect(songDisplayItem(song, 0)).toMatchObject({
      type: 'Song',
      data: {
        song_id: 's1',
        section_label: 'Chorus',
        lines: ['My chains are gone'],
        slide_index: 0,
        total_slides: 3,
        line_start: 0,
        style: 'LowerThird',
      },
    });
  });
});
