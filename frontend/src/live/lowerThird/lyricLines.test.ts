import { describe, expect, it } from 'vitest';
import { song } from '../../test/records';
import { lyricLinesFor, quickLyricsSong, type LyricLine } from './lyricLines';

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

  it('finds a hymn when My songs do not hold the id, My songs first', () => {
    const hymn = song({ id: 'h1', sections: [chorus] });
    expect(keyed(lyricLinesFor('h1', [], '', true, [hymn]))).toEqual(['c:0|Chorus|C one', 'c:0|Chorus|C two']);
    const mine = song({ id: 'h1', sections: [{ id: 'm', label: 'Mine', lines: ['M'] }] });
    expect(keyed(lyricLinesFor('h1', [mine], '', true, [hymn]))).toEqual(['m:0|Mine|M']);
  });

  it('has no lines for an unknown or absent song', () => {
    expect(lyricLinesFor('nope', [song({ sections: [chorus] })], 'x', true)).toEqual([]);
    expect(lyricLinesFor(null, [song({ sections: [chorus] })], 'x', true)).toEqual([]);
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
