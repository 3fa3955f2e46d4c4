import { describe, expect, it } from 'vitest';
import type { DisplayItem } from '../../generated/contract';
import { seedConsoleStore, consoleStore } from '../../store/consoleStore';
import { installFakeBackend } from '../../test/fakeBackend';
import { verse } from '../../test/records';
import { biblePlanCandidate } from './planCandidate';

const genesis11 = verse({ book: 'Genesis', chapter: 1, verse: 1, version: 'WEB', text: 'In the beginning' });
const john316to18: DisplayItem = {
  type: 'Verse',
  data: verse({
    book: 'John',
    chapter: 3,
    verse: 16,
    verse_end: 18,
    version: 'WEB',
    text: '16. For God 17. For 18. He',
  }),
};
const manualGenesis = {
  activeTab: 'bible',
  selectedBook: 'Genesis',
  selectedChapter: 1,
  selectedVerse: 1,
  bibleVersion: 'WEB',
};

describe('the Scripture plan candidate', () => {
  it.each([
    {
      name: 'a range staged from the quick picker wins over the manual selection',
      seed: { ...manualGenesis, stagedItem: john316to18 },
      expected: john316to18,
    },
    {
      name: 'a staged passage is offered even with no book chosen by hand',
      seed: { ...manualGenesis, selectedBook: '', stagedItem: john316to18 },
      expected: john316to18,
    },
    {
      name: 'with nothing staged, the manual selection',
      seed: { ...manualGenesis, stagedItem: null },
      expected: { type: 'Verse', data: genesis11 },
    },
    {
      name: 'a staged item that is not a verse leaves the manual selection',
      seed: { ...manualGenesis, stagedItem: { type: 'Image', data: { path: '/a.png' } } as unknown as DisplayItem },
      expected: { type: 'Verse', data: genesis11 },
    },
  ])('$name', async ({ seed, expected }) => {
    installFakeBackend({ get_verse: (args) => (args.book === 'Genesis' ? genesis11 : null) });
    seedConsoleStore(seed);
    const state = consoleStore.getState();
    expect(biblePlanCandidate.available(state)).toBe(true);
    expect(await biblePlanCandidate.choose(state)).toEqual(expected);
  });
});
