import { describe, expect, it } from 'vitest';
import type { Song } from '../../generated/contract';
import {
  buildLyricLowerThird,
  lyricLinesFor,
  lyricPageStarts,
  quickLyricsSong,
  songLowerThirdTemplate,
  stepLyricPage,
  type LyricLine,
} from './lyricLines';

const song = (members: Partial<Song>): Song => ({
  id: 's1',
  title: 'Song',
  author: null,
  copyright: null,
  ccli: null,
  key: null,
  sections: [],
  arrangement: [],
  arrangement_steps: null,
  schema_version: null,
  style: null,
  font: null,
  font_size: null,
  font_weight: null,
  color: null,
  background: null,
  lt_template_id: null,
  ...members,
});

const verse = { id: 'v', label: 'Verse 1', lines: ['V one', '  ', 'V two', 'V three'] };
const chorus = { id: 'c', label: 'Chorus', lines: ['C one', 'C two'] };

/** Lines as "section key|text" for short expectations. */
const keyed = (lines: LyricLine[]) => lines.map((line) => `${line.sectionKey}|${line.sectionLabel}|${line.text}`);

describe('lyric line list', () => {
  it.each([
    [
      'arrangement steps by id, repeats included',
      song({
        sections: [verse, chorus],
        arrangement_steps: [{ section_id: 'c' }, { section_id: 'v' }, { section_id: 'c' }],
      }),
      [
        'c:0|Chorus|C one',
        'c:0|Chorus|C two',
        'v:1|Verse 1|V one',
        'v:1|Verse 1|V two',
        'v:1|Verse 1|V three',
        'c:2|Chorus|C one',
        'c:2|Chorus|C two',
      ],
    ],
    [
      'steps naming no section fall back to the labels',
      song({ sections: [verse, chorus], arrangement_steps: [{ section_id: 'gone' }], arrangement: ['Chorus'] }),
      ['c:0|Chorus|C one', 'c:0|Chorus|C two'],
    ],
    [
      'no order at all: the stored sections; a section without id is keyed by its label',
      song({ sections: [{ id: null, label: 'Tag', lines: ['T'] }, chorus] }),
      ['Tag:0|Tag|T', 'c:1|Chorus|C one', 'c:1|Chorus|C two'],
    ],
  ])('%s', (_name, record, expected) => {
    expect(keyed(lyricLinesFor('s1', [record], '', true))).toEqual(expected);
  });

  it('drops the section labels when the setting is off', () => {
    expect(keyed(lyricLinesFor('s1', [song({ sections: [chorus] })], '', false))).toEqual(['c:0||C one', 'c:0||C two']);
  });

  it('reads the quick paste: non-blank lines, trimmed', () => {
    expect(keyed(lyricLinesFor('quick-lyrics', [], '  First  \n\n \nSecond\r', true))).toEqual([
      'quick|QUICK|First',
      'quick|QUICK|Second',
    ]);
  });

  it('has no lines for an unknown or absent song', () => {
    expect(lyricLinesFor('nope', [song({ sections: [chorus] })], 'x', true)).toEqual([]);
    expect(lyricLinesFor(null, [song({ sections: [chorus] })], 'x', true)).toEqual([]);
  });
});

// Verse of three lines, then a chorus of two, then the verse again.
const lines: LyricLine[] = [
  { text: 'a1', sectionLabel: 'Verse', sectionKey: 'v:0' },
  { text: 'a2', sectionLabel: 'Verse', sectionKey: 'v:0' },
  { text: 'a3', sectionLabel: 'Verse', sectionKey: 'v:0' },
  { text: 'b1', sectionLabel: 'Chorus', sectionKey: 'c:1' },
  { text: 'b2', sectionLabel: 'Chorus', sectionKey: 'c:1' },
  { text: 'c1', sectionLabel: 'Verse', sectionKey: 'v:2' },
];

describe('lyric pages', () => {
  it.each([
    ['one line each', lines, 1, [0, 1, 2, 3, 4, 5]],
    ['two lines never cross a section: an odd section ends on one line', lines, 2, [0, 2, 3, 5]],
    ['lines without keys page together', lines.map((line) => ({ ...line, sectionKey: '' })), 2, [0, 2, 4]],
    ['no lines', [], 2, []],
  ])('%s', (_name, list, perDisplay, starts) => {
    expect(lyricPageStarts(list, perDisplay)).toEqual(starts);
  });

  it.each([
    ['forward to the next start', 0, 1, 2],
    ['forward from inside a page', 1, 1, 2],
    ['forward from the last page stays', 5, 1, 5],
    ['back to the previous start', 3, -1, 2],
    ['back from the first page stays', 0, -1, 0],
  ])('step %s', (_name, current, direction, expected) => {
    expect(stepLyricPage(lines, current, 2, direction as 1 | -1)).toBe(expected);
  });

  it('steps to 0 with no lines', () => {
    expect(stepLyricPage([], 4, 1, 1)).toBe(0);
  });

  it.each([
    ['one line per display', 0, 1, { line1: 'a1', line2: null, section_label: 'Verse' }],
    ['two lines of one section', 0, 2, { line1: 'a1', line2: 'a2', section_label: 'Verse' }],
    ['the next line belongs to another section', 2, 2, { line1: 'a3', line2: null, section_label: 'Verse' }],
    ['the last line', 5, 2, { line1: 'c1', line2: null, section_label: 'Verse' }],
  ])('content: %s', (_name, index, perDisplay, data) => {
    expect(buildLyricLowerThird(lines, index, perDisplay)).toEqual({ kind: 'Lyrics', data });
  });

  it('compares section labels when a key is missing', () => {
    const unkeyed = [
      { text: 'x', sectionLabel: 'A', sectionKey: '' },
      { text: 'y', sectionLabel: 'A', sectionKey: 'k' },
      { text: 'z', sectionLabel: 'B', sectionKey: '' },
    ];
    expect(buildLyricLowerThird(unkeyed, 0, 2)?.data).toMatchObject({ line2: 'y' });
    expect(buildLyricLowerThird(unkeyed, 1, 2)?.data).toMatchObject({ line2: null });
  });

  it('has no content past the list', () => {
    expect(buildLyricLowerThird(lines, 6, 1)).toBeNull();
    expect(buildLyricLowerThird([], 0, 1)).toBeNull();
  });
});

describe('song template', () => {
  const active = { id: 'active', name: 'Active' };
  const library = [
    { id: 'a', name: 'A' },
    { id: 'b', name: 'B' },
  ];
  it.each([
    ['no song', null, null, 'active'],
    ['a song with its own template', 's1', 'b', 'b'],
    ['a song whose template was deleted', 's1', 'gone', 'active'],
    ['a song without a template', 's1', null, 'active'],
    ['an unknown song', 'other', 'b', 'active'],
  ])('%s', (_name, songId, templateId, expected) => {
    const songs = [song({ lt_template_id: templateId })];
    expect(songLowerThirdTemplate(songId, songs, library, active).id).toBe(expected);
  });
});

describe('quick lyrics as a song', () => {
  it('stores one QUICK section of the pasted lines as pasted, a new song in the lower-third style', () => {
    const now = new Date(2026, 11, 16);
    expect(quickLyricsSong(' One \n\n  \nTwo', now)).toEqual({
      id: '',
      title: `Quick Lyrics ${now.toLocaleDateString()}`,
      sections: [{ id: null, label: 'QUICK', lines: [' One ', 'Two'] }],
      arrangement: ['QUICK'],
      style: 'LowerThird',
    });
  });
});
