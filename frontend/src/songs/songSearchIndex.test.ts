import { describe, expect, it } from 'vitest';
import { song } from '../test/records';
import { filterSongs, normalizeSong } from './songFunctions';
import { SongSearchIndex, wholeSongSearchText } from './songSearchIndex';

const library = [
  normalizeSong(
    song({
      id: 'a',
      title: 'Amazing Grace',
      author: 'Newton',
      sections: [{ id: 'v', label: 'Verse 1', lines: ['Amazing grace', 'how sweet the sound'] }],
    }),
  ),
  normalizeSong(
    song({
      id: 'b',
      title: 'Be Thou My Vision',
      key: 'Eb',
      sections: [{ id: 'v', label: 'Verse 1', lines: ['Be thou my vision', 'O Lord of my heart'] }],
    }),
  ),
  normalizeSong(
    song({ id: 'c', title: 'Graceful', sections: [{ id: 'c', label: 'Chorus', lines: ['grace upon grace'] }] }),
  ),
];

describe('the prepared song search', () => {
  // Each row types a run of queries into one index, as keystrokes do; every answer must be
  // the plain filter's.
  it.each([
    ['typing narrows one letter at a time', ['g', 'gr', 'gra', 'grace', 'grace h', 'grace how']],
    ['backspace widens again', ['grace how', 'grace ho', 'grace', 'gra', '']],
    ['a new word after a match', ['vision', 'heart', 'newton', 'eb']],
    ['case and spaces around the query', ['  GRACE ', 'Grace U', 'zz', 'z', '']],
  ])('%s', (_name, queries) => {
    const index = new SongSearchIndex(library, wholeSongSearchText);
    for (const query of queries) {
      expect(
        index.filter(query).map((found) => found.id),
        query,
      ).toEqual(filterSongs(library, query).map((found) => found.id));
    }
  });
});
