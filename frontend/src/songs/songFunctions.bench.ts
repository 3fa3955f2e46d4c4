// Figures of the song functions: one keystroke of the library filter over 3,000 songs
// (search texts kept per song after the first pass), and the pages of a 40-section song.
//   npx vitest bench --run src/songs/songFunctions.bench.ts
import { bench, describe } from 'vitest';
import type { Song } from '../generated/contract';
import { song } from '../test/records';
import { buildSongPages, filterSongs } from './songFunctions';

const words = ['grace', 'glory', 'mercy', 'light', 'river', 'morning', 'holy', 'love', 'peace', 'king'];

function benchSong(index: number, sections: number): Song {
  return song({
    id: `song-${index}`,
    title: `Song ${index} of ${words[index % words.length]}`,
    author: `Author ${index % 50}`,
    ccli: String(100000 + index),
    key: 'G',
    sections: Array.from({ length: sections }, (_, part) => ({
      id: `s${part}`,
      label: part % 2 === 0 ? `Verse ${part + 1}` : 'Chorus',
      lines: Array.from(
        { length: 6 },
        (_, line) => `Line ${line} sings of ${words[(index + part + line) % words.length]}`,
      ),
    })),
    arrangement_steps: Array.from({ length: sections }, (_, part) => ({ section_id: `s${part}` })),
    schema_version: 2,
    style: 'FullSlide',
  });
}

const library = Array.from({ length: 3000 }, (_, index) => benchSong(index, 5));
filterSongs(library, 'warm the search texts');
const queries = ['g', 'gr', 'gra', 'grac', 'grace', 'grace s', 'morning light'];
let keystroke = 0;

describe('song functions', () => {
  bench('filterSongs: one keystroke over 3,000 songs', () => {
    filterSongs(library, queries[keystroke++ % queries.length]);
  });

  const long = benchSong(1, 40);
  bench('buildSongPages: a 40-section song, full screen', () => {
    buildSongPages(long, 'FullSlide');
  });
  bench('buildSongPages: a 40-section song, lower-third pages of two', () => {
    buildSongPages(long, 'LowerThird', 2);
  });
});
