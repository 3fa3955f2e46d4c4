import { describe, expect, it } from 'vitest';
import { song } from '../test/records';
import {
  buildSongPages,
  countSongPages,
  filterSongs,
  lyricGroupStarts,
  lyricLines,
  lyricsLowerThird,
  normalizeSong,
  songDisplayItem,
  songLowerThirdTemplate,
  songNeedsMetadata,
  songPlayOrder,
  songSearchText,
  songStats,
  stepLyricGroup,
  validateSong,
  type LyricLine,
} from './songFunctions';

const section = (id: string | null, label: string, count: number, prefix = label) => ({
  id,
  label,
  lines: Array.from({ length: count }, (_, index) => `${prefix} ${index + 1}`),
});
const steps = (...ids: string[]) => ids.map((section_id) => ({ section_id }));
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('normalizeSong', () => {
  const verse = section('v', 'Verse 1', 1);
  const chorusA = section('ca', 'Chorus', 1);
  const chorusB = section('cb', 'Chorus', 1);
  it.each([
    [
      'repeated labels walk through equally labelled sections',
      song({ sections: [verse, chorusA, chorusB], arrangement: ['Verse 1', 'Chorus', 'Chorus'] }),
      ['v', 'ca', 'cb'],
      ['Verse 1', 'Chorus', 'Chorus'],
    ],
    [
      'one chorus section is sung twice',
      song({ sections: [verse, chorusA], arrangement: ['Verse 1', 'Chorus', 'Chorus'] }),
      ['v', 'ca', 'ca'],
      ['Verse 1', 'Chorus', 'Chorus'],
    ],
    [
      'labels that name no section, no order: one step per section',
      song({ sections: [verse, chorusA], arrangement: ['Bridge'] }),
      ['v', 'ca'],
      ['Bridge'],
    ],
    [
      'steps naming no section are dropped; the label order is rebuilt from the steps',
      song({ sections: [verse, chorusA], arrangement_steps: steps('gone', 'ca', 'v', 'ca') }),
      ['ca', 'v', 'ca'],
      ['Chorus', 'Verse 1', 'Chorus'],
    ],
    [
      'steps that name no section at all give way to the labels',
      song({ sections: [verse, chorusA], arrangement_steps: steps('gone'), arrangement: ['Chorus'] }),
      ['ca'],
      ['Chorus'],
    ],
    ['no sections: no steps', song({ sections: [] }), [], []],
  ])('%s', (_name, record, expectedSteps, expectedLabels) => {
    const before = structuredClone(record);
    const normal = normalizeSong(record);
    expect(normal.arrangement_steps?.map((step) => step.section_id)).toEqual(expectedSteps);
    expect(normal.arrangement).toEqual(expectedLabels);
    expect(normal.schema_version).toBe(2);
    expect(record).toEqual(before);
  });

  it('gives a section without id a new UUID and keeps the others', () => {
    const normal = normalizeSong(
      song({ sections: [section(null, 'A', 1), section('', 'B', 1), section('c', 'C', 1)] }),
    );
    const ids = normal.sections.map((entry) => entry.id ?? '');
    expect(ids[0]).toMatch(UUID);
    expect(ids[1]).toMatch(UUID);
    expect(ids[0]).not.toBe(ids[1]);
    expect(ids[2]).toBe('c');
    expect(normal.arrangement_steps?.map((step) => step.section_id)).toEqual(ids);
  });

  it('reads a record whose sections are not a list as having none', () => {
    expect(normalizeSong(song({ sections: null as unknown as [] })).sections).toEqual([]);
  });
});

describe('play order and lyric lines', () => {
  const one = section('1', 'Verse', 2, 'one');
  const two = section('2', 'Chorus', 1, 'two');
  const record = song({ sections: [one, two], arrangement_steps: steps('1', '2', '1') });

  it('sings steps 1, 2, 1 as three occurrences with their own keys', () => {
    expect(songPlayOrder(record).map((entry) => entry.id)).toEqual(['1', '2', '1']);
    expect(lyricLines(record).map((line) => `${line.sectionKey}|${line.sequenceIndex}|${line.text}`)).toEqual([
      '1:0|0|one 1',
      '1:0|0|one 2',
      '2:1|1|two 1',
      '1:2|2|one 1',
      '1:2|2|one 2',
    ]);
    const pages = buildSongPages(record, 'LowerThird', 2);
    expect(pages.map((page) => [page.key, page.lineStart, page.lines])).toEqual([
      ['1:0:0', 0, ['one 1', 'one 2']],
      ['2:1:0', 2, ['two 1']],
      ['1:2:0', 3, ['one 1', 'one 2']],
    ]);
  });

  it('falls back to the stored order when no step names a section, and leaves blank lines out', () => {
    const blank = song({
      sections: [{ id: null, label: 'Tag', lines: ['T', '  '] }, two],
      arrangement_steps: steps('x'),
    });
    expect(lyricLines(blank).map((line) => `${line.sectionKey}|${line.sectionId}|${line.text}`)).toEqual([
      'Tag:0||T',
      '2:1|2|two 1',
    ]);
    expect(lyricLines(null)).toEqual([]);
  });
});

describe('buildSongPages', () => {
  it.each([
    [
      'a section of 14 lines: full pages of 6, 6 and 2',
      song({ sections: [section('a', 'V', 14)] }),
      'FullSlide',
      2,
      [6, 6, 2],
      [0, 6, 12],
    ],
    [
      'sections of 4, 0 and 8 lines: full pages start at 0, 5 and 11',
      song({ sections: [section('a', 'A', 4), section('b', 'B', 0), section('c', 'C', 8)] }),
      'FullSlide',
      2,
      [4, 6, 2],
      [0, 5, 11],
    ],
    [
      'full pages keep blank lines',
      song({ sections: [{ id: 'a', label: 'A', lines: ['x', '', 'y'] }] }),
      'FullSlide',
      2,
      [3],
      [0],
    ],
    [
      'one line per display: 3 non-blank lines and 1 blank give 3 pages',
      song({ sections: [{ id: 'a', label: 'A', lines: ['x', ' ', 'y', 'z'] }] }),
      'LowerThird',
      1,
      [1, 1, 1],
      [0, 1, 2],
    ],
    [
      'two lines per display: sections of 3 and 2 lines give 2, 1 and 2',
      song({ sections: [section('a', 'A', 3), section('b', 'B', 2)] }),
      'LowerThird',
      2,
      [2, 1, 2],
      [0, 2, 3],
    ],
    [
      'no style anywhere: lower-third pages of two',
      song({ sections: [section('a', 'A', 3)] }),
      undefined,
      undefined,
      [2, 1],
      [0, 2],
    ],
  ])('%s', (_name, record, style, perDisplay, sizes, starts) => {
    const pages = buildSongPages(record, style, perDisplay);
    expect(pages.map((page) => page.lines.length)).toEqual(sizes);
    expect(pages.map((page) => page.lineStart)).toEqual(starts);
    expect(countSongPages(record, style ?? null, perDisplay)).toBe(sizes.length);
    expect(new Set(pages.map((page) => page.key)).size).toBe(pages.length);
  });

  it('takes the song style when none is given', () => {
    const record = song({ style: 'FullSlide', sections: [section('a', 'A', 8)] });
    expect(buildSongPages(record).map((page) => page.key)).toEqual(['0:0', '0:1']);
  });
});

describe('songDisplayItem', () => {
  const record = song({
    title: 'Grace',
    author: 'Newton',
    style: 'FullSlide',
    font_size: 48,
    lt_template_id: 't',
    sections: [section('a', 'Verse', 8)],
  });
  it.each([
    ['the first page', 0, { section_label: 'Verse', section_id: 'a', slide_index: 0, total_slides: 2, line_start: 0 }],
    ['an index past the end is the last page', 9, { slide_index: 1, line_start: 6, lines: ['Verse 7', 'Verse 8'] }],
    ['a negative index is the first page', -3, { slide_index: 0 }],
  ])('%s', (_name, index, expected) => {
    const item = songDisplayItem(record, index);
    expect(item.type).toBe('Song');
    expect(item.data).toMatchObject({
      song_id: 's1',
      title: 'Grace',
      author: 'Newton',
      style: 'FullSlide',
      font_size: 48,
      lt_template_id: 't',
      ...expected,
    });
  });

  it('a song without pages has an empty item', () => {
    expect(songDisplayItem(song({}), 2).data).toMatchObject({
      section_label: '',
      lines: [],
      slide_index: 0,
      total_slides: 0,
      section_id: null,
      line_start: null,
      style: 'LowerThird',
    });
  });
});

// Verse of three lines, then a chorus of two, then the verse again.
const line = (text: string, sectionLabel: string, sectionKey: string): LyricLine => ({
  text,
  sectionId: '',
  sectionLabel,
  sequenceIndex: 0,
  sectionKey,
});
const lines: LyricLine[] = [
  line('a1', 'Verse', 'v:0'),
  line('a2', 'Verse', 'v:0'),
  line('a3', 'Verse', 'v:0'),
  line('b1', 'Chorus', 'c:1'),
  line('b2', 'Chorus', 'c:1'),
  line('c1', 'Verse', 'v:2'),
];

describe('lyric overlay pages', () => {
  it.each([
    ['one line each', lines, 1, [0, 1, 2, 3, 4, 5]],
    ['two lines never cross a section: an odd section ends on one line', lines, 2, [0, 2, 3, 5]],
    ['lines without keys page together', lines.map((entry) => ({ ...entry, sectionKey: '' })), 2, [0, 2, 4]],
    ['no lines', [], 2, []],
  ])('%s', (_name, list, perDisplay, starts) => {
    expect(lyricGroupStarts(list, perDisplay)).toEqual(starts);
  });

  it.each([
    ['forward to the next start', 0, 1, 2],
    ['forward from inside a page', 1, 1, 2],
    ['forward from the last page start stays there', 5, 1, 5],
    ['back to the previous start', 3, -1, 2],
    ['back from position 0 stays at 0', 0, -1, 0],
  ])('step %s', (_name, current, direction, expected) => {
    expect(stepLyricGroup(lines, current, 2, direction as 1 | -1)).toBe(expected);
  });

  it('steps to 0 with no lines', () => {
    expect(stepLyricGroup([], 4, 1, 1)).toBe(0);
  });

  it.each([
    ['one line per display', 0, 1, { line1: 'a1', line2: null, section_label: 'Verse' }],
    ['two lines of one section', 0, 2, { line1: 'a1', line2: 'a2', section_label: 'Verse' }],
    ['no line2 across a section', 2, 2, { line1: 'a3', line2: null, section_label: 'Verse' }],
    ['the last line', 5, 2, { line1: 'c1', line2: null, section_label: 'Verse' }],
  ])('content: %s', (_name, index, perDisplay, data) => {
    expect(lyricsLowerThird(lines, index, perDisplay)).toEqual({ kind: 'Lyrics', data });
  });

  it('compares section labels when a key is missing', () => {
    const unkeyed = [line('x', 'A', ''), line('y', 'A', 'k'), line('z', 'B', '')];
    expect(lyricsLowerThird(unkeyed, 0, 2)?.data).toMatchObject({ line2: 'y' });
    expect(lyricsLowerThird(unkeyed, 1, 2)?.data).toMatchObject({ line2: null });
  });

  it('has no content past the list', () => {
    expect(lyricsLowerThird(lines, 6, 1)).toBeNull();
    expect(lyricsLowerThird([], 0, 1)).toBeNull();
  });
});

describe('songLowerThirdTemplate', () => {
  const current = { id: 'current', name: 'Current' };
  const saved = [
    { id: 'a', name: 'A' },
    { id: 'b', name: 'B' },
  ];
  it.each([
    ['no song', null, null, 'current'],
    ['a song with its own template', 's1', 'b', 'b'],
    ['a song whose template was deleted', 's1', 'gone', 'current'],
    ['a song without a template', 's1', null, 'current'],
    ['an unknown song', 'other', 'b', 'current'],
  ])('%s', (_name, songId, templateId, expected) => {
    expect(songLowerThirdTemplate(songId, [song({ lt_template_id: templateId })], saved, current).id).toBe(expected);
  });
});

describe('search', () => {
  const grace = song({
    id: 'g',
    title: 'Amazing Grace',
    author: 'John Newton',
    ccli: '22025',
    sections: [{ id: 'v', label: 'Verse 1', lines: ['Amazing grace', 'how sweet the sound'] }],
  });
  const other = song({ id: 'o', title: 'Zion', sections: [{ id: 'v', label: 'Chorus', lines: ['grace', 'Now'] }] });

  it('joins the fields and the sections in one lower-case text', () => {
    expect(songSearchText(grace)).toBe('amazing grace john newton 22025 verse 1 amazing grace how sweet the sound');
  });

  it.each([
    ['a query across a line break, in any case', '  GRACE How ', ['g']],
    ['an empty query keeps every song', '   ', ['g', 'o']],
    ['the author', 'newton', ['g']],
    ['a query across two fields', 'zion chorus', ['o']],
    ['nothing matches', 'hallelujah', []],
  ])('%s', (_name, query, ids) => {
    expect(filterSongs([grace, other], query).map((entry) => entry.id)).toEqual(ids);
  });
});

describe('editor checks', () => {
  it.each([
    ['no author, copyright or CCLI', {}, true],
    ['an empty author', { author: '', copyright: 'c', ccli: '1' }, true],
    ['all three', { author: 'a', copyright: 'c', ccli: '1' }, false],
  ])('metadata: %s', (_name, members, needed) => {
    expect(songNeedsMetadata(song(members))).toBe(needed);
  });

  it.each([
    ['a blank title and no section', { title: '  ' }, ['A song needs a title.', 'Add at least one section.']],
    [
      'sections of blank lines only',
      { sections: [{ id: 'a', label: 'A', lines: [' ', ''] }] },
      ['Add at least one lyric line.'],
    ],
    ['a titled song with a line', { sections: [{ id: 'a', label: 'A', lines: ['x'] }] }, []],
  ])('validate: %s', (_name, members, messages) => {
    expect(validateSong(song(members))).toEqual({ valid: messages.length === 0, messages });
  });

  it('counts sections, play-order steps and all lines', () => {
    const record = song({
      sections: [{ id: 'a', label: 'A', lines: ['x', ''] }, section('b', 'B', 3)],
      arrangement_steps: steps('a', 'b', 'a'),
    });
    expect(songStats(record)).toEqual({ sections: 2, steps: 3, lines: 5 });
  });
});
