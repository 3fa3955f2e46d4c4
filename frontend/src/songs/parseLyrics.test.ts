import { describe, expect, it } from 'vitest';
import {
  CHORDS_WARNING,
  EMPTY_INPUT_WARNING,
  MAX_LYRIC_TEXT_BYTES,
  MAX_SONG_LINES,
  TOO_LARGE_WARNING,
  TOO_MANY_LINES_WARNING,
  parseLyrics,
  parseOpenLyrics,
} from './parseLyrics';
import { OPEN_LYRICS_CASES } from './openLyricsCases';

describe('OpenLyrics XML', () => {
  it.each(OPEN_LYRICS_CASES)('%s', (_name, text, expected) => {
    const { detected, result } = parseLyrics(text);
    const { detected: wanted, ...fields } = expected;
    expect(detected).toBe(wanted);
    expect(result).toMatchObject(fields);
    if (wanted === 'openlyrics') expect(result.warnings).toEqual([]);
  });

  it('a text that is not XML at all gives none', () => {
    expect(parseOpenLyrics('<<not xml')).toBeNull();
  });
});

describe('parseLyrics', () => {
  it.each([
    ['an empty text', '', 'plain', { title: '', sections: [], warnings: [EMPTY_INPUT_WARNING] }],
    ['white space only', ' \n\t ', 'plain', { sections: [], warnings: [EMPTY_INPUT_WARNING] }],
    [
      'ChordPro: a title directive and chords in brackets',
      '{title: Amazing Grace}\n{key: G}\nA[G]mazing [C]grace\nhow [D]sweet',
      'chordpro',
      {
        title: 'Amazing Grace',
        key: 'G',
        sections: [{ label: 'Verse 1', lines: ['Amazing grace', 'how sweet'] }],
        warnings: [CHORDS_WARNING],
        chordsDetected: true,
      },
    ],
    [
      'ChordPro: chorus blocks, numbered verses, section words and meta names in any case',
      '{TITLE: Song}\n{CCLI_No: 123}\n{comments: skip}\nOne\n{soc}\nChorus line\n{eoc}\nTwo\n{VERSE 2}\nThree\n{start_of_verse}\nFour\n{unknown thing}\nFive',
      'chordpro',
      {
        title: 'Song',
        ccli: '123',
        sections: [
          { label: 'Verse 1', lines: ['One'] },
          { label: 'Chorus', lines: ['Chorus line'] },
          { label: 'Verse 2', lines: ['Two'] },
          { label: 'Verse 2', lines: ['Three'] },
          { label: 'Verse 4', lines: ['Four', 'Five'] },
        ],
        warnings: [],
        chordsDetected: false,
      },
    ],
    [
      'labelled sections with fields, a CCLI line among the lyrics and a bare Verse',
      'Title: Zion\nAuthor : Someone\nVerse 1\nA\nCCLI 998877\nB\nVERSE 2:\nC\nChorus\nD\nverse\nE\npre chorus\nF',
      'sections',
      {
        title: 'Zion',
        author: 'Someone',
        ccli: '998877',
        sections: [
          { label: 'Verse 1', lines: ['A', 'B'] },
          { label: 'Verse 2', lines: ['C'] },
          { label: 'Chorus', lines: ['D'] },
          { label: 'Verse 3', lines: ['E'] },
          { label: 'Pre chorus', lines: ['F'] },
        ],
      },
    ],
    [
      'only the label Verse 1 and its lines is plain text',
      'Verse 1\nFirst line\nSecond line',
      'plain',
      { title: 'Verse 1', sections: [{ label: '', lines: ['Verse 1', 'First line', 'Second line'] }] },
    ],
    [
      'two stanzas without labels: the first line is the title and stays a lyric line',
      'Amazing grace\nhow sweet the sound\n\nI once was lost\nbut now am found',
      'plain',
      {
        title: 'Amazing grace',
        sections: [
          { label: '', lines: ['Amazing grace', 'how sweet the sound', 'I once was lost', 'but now am found'] },
        ],
        warnings: [],
        chordsDetected: false,
      },
    ],
  ])('%s', (_name, text, detected, fields) => {
    const parsed = parseLyrics(text);
    expect(parsed.detected).toBe(detected);
    expect(parsed.result).toMatchObject({ format: detected, ...fields });
  });

  it('refuses a text over 2 MiB with a sentence, counting UTF-8 bytes', () => {
    const large = 'ä'.repeat(MAX_LYRIC_TEXT_BYTES / 2 + 1);
    expect(parseLyrics(large)).toEqual({
      detected: 'plain',
      result: { title: '', sections: [], format: 'plain', warnings: [TOO_LARGE_WARNING], chordsDetected: false },
    });
    expect(parseLyrics('a'.repeat(1000)).result.warnings).toEqual([]);
  });

  const numbered = (count: number, label = '') =>
    (label ? `${label}\n` : '') +
    Array.from({ length: count }, (_, at) => `Line number ${at} of the song`).join('\r\n');
  it.each([
    ['plain text at the bound', numbered(MAX_SONG_LINES), 'plain', MAX_SONG_LINES],
    ['plain text one line past it', numbered(MAX_SONG_LINES + 1), 'plain', 0],
    [
      'a 27,000-line paste of labelled sections',
      `Verse 1\n${numbered(13_500)}\nChorus\n${numbered(13_500)}`,
      'sections',
      0,
    ],
    ['ChordPro past the bound', `{title: Long}\n${numbered(MAX_SONG_LINES + 5, '{soc}')}`, 'chordpro', 0],
  ])('%s: a song holds at most the bound of lyric lines, and says so past it', (_name, text, detected, lines) => {
    const { detected: found, result } = parseLyrics(text);
    expect(found).toBe(detected);
    expect(result.sections.reduce((count, section) => count + section.lines.length, 0)).toBe(lines);
    expect(result.warnings).toEqual(lines === 0 ? [TOO_MANY_LINES_WARNING] : []);
  });
});
