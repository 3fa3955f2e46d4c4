import { describe, expect, it } from 'vitest';
import type { CustomPresentation, CustomSlide, DisplayItem } from '../generated/contract';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../test/fakeBackend';
import { verse } from '../test/records';
import { actionAvailable, runAction } from './actions';
import { matchKey } from './keyTable';
import { installWorkspaces } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const john316 = verse({ book: 'John', chapter: 3, verse: 16, version: 'WEB', text: 'For God so loved the world' });
const slide = (id: string) => ({ id, background: null, elements: [], notes: null }) as unknown as CustomSlide;
const deck: CustomPresentation = {
  id: 'd1',
  name: 'Announcements',
  slides: [slide('s1'), slide('s2'), slide('s3')],
  version: 3,
  theme: { accentColor: '#f00' },
  masters: null,
};
const summary = { id: 'd1', name: 'Announcements', slide_count: 3, version: 3, updated_at: 1 };

const bibleSelection = {
  activeTab: 'bible',
  selectedBook: 'John',
  selectedChapter: 3,
  selectedVerse: 16,
  bibleVersion: 'WEB',
};
const studioSelection = { activeTab: 'studio', studioList: [summary], expandedStudioPresId: 'd1' };

/** The P key as the console's key map reads it, run from the keyboard. */
async function pressP(): Promise<boolean> {
  const row = matchKey({ key: 'p' });
  expect(row?.action).toBe('addToPlan');
  if (!actionAvailable('addToPlan')) return false;
  return runAction('addToPlan', 'key');
}

const planned = (): DisplayItem[] => consoleStore.getState().scheduleEntries.map((entry) => entry.item);

describe('the add-to-plan key adds the selection of the workspace in front', () => {
  it.each([
    {
      name: 'Scripture: the selected verse in the translation in use',
      seed: bibleSelection,
      expected: { type: 'Verse', data: john316 },
    },
    {
      name: 'Presentations: the selected deck as one entry from its first slide, with its theme',
      seed: studioSelection,
      expected: {
        type: 'CustomSlide',
        data: expect.objectContaining({ presentation_id: 'd1', slide_index: 0, slide_count: 3, theme: deck.theme }),
      },
    },
  ])('$name', async ({ seed, expected }) => {
    installFakeBackend({
      get_verse: (args) => (args.version === 'WEB' && args.verse === 16 ? john316 : null),
      load_studio_presentation: deck,
      save_service: null,
    });
    seedConsoleStore(seed);
    expect(await pressP()).toBe(true);
    expect(planned()).toEqual([expected]);
    expect(callsOf('save_service')).toHaveLength(1);
  });

  it.each([
    { name: 'a workspace without a selection the key knows', seed: { activeTab: 'songs' } },
    { name: 'Scripture with no book chosen', seed: { ...bibleSelection, selectedBook: '' } },
    { name: 'Presentations with no deck selected', seed: { ...studioSelection, expandedStudioPresId: null } },
    {
      name: 'Presentations with an empty deck',
      seed: { ...studioSelection, studioList: [{ ...summary, slide_count: 0 }] },
    },
  ])('adds nothing in $name', async ({ seed }) => {
    installFakeBackend({ save_service: null });
    seedConsoleStore(seed);
    expect(await pressP()).toBe(false);
    expect(planned()).toEqual([]);
    expect(callsOf('save_service')).toHaveLength(0);
  });

  it('says so when the deck cannot be read', async () => {
    installFakeBackend({ load_studio_presentation: fail('No presentation has the id "d1".'), save_service: null });
    seedConsoleStore(studioSelection);
    expect(await pressP()).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Add to plan failed: No presentation has the id "d1".');
    expect(planned()).toEqual([]);
  });
});
