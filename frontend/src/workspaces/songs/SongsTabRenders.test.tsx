// A keystroke in the library's search must redraw the search and the list, and of the
// cards only those it brings into view: the header and the cards it keeps stay as drawn.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { memo, type ComponentProps } from 'react';
import { beforeEach, expect, it, vi } from 'vitest';
import { resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { normalizeSong } from '../../songs/songFunctions';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { mySongs, song } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import SongsTab from './SongsTab';

const renders = vi.hoisted(() => new Map<string, number>());
const count = (name: string) => renders.set(name, (renders.get(name) ?? 0) + 1);

// Each counted part is the real component behind a wrapper that is kept from drawing again
// exactly as the real one is (the same props, compared one by one), so the counts say
// which parts the workspace hands new props.
vi.mock('./SongCard', async (load) => {
  const real = await load<typeof import('./SongCard')>();
  const Real = real.SongCard;
  return {
    ...real,
    SongCard: memo(function CountedCard(props: ComponentProps<typeof Real>) {
      count(`card ${props.song.title}`);
      return <Real {...props} />;
    }),
  };
});
vi.mock('./LibraryPanels', async (load) => {
  const real = await load<typeof import('./LibraryPanels')>();
  const Real = real.SongsHeader;
  return {
    ...real,
    SongsHeader: memo(function CountedHeader(props: ComponentProps<typeof Real>) {
      count('header');
      return <Real {...props} />;
    }),
  };
});

beforeEach(() => {
  resetConsoleStore();
  renders.clear();
});

it('a keystroke redraws only the cards it brings into view, not the header or the cards it keeps', async () => {
  installFakeBackend({ search_songs: () => [] });
  const library = Array.from({ length: 20 }, (_, at) =>
    normalizeSong(song({ id: `h${at}`, title: `Hymn ${at}`, sections: [{ id: 's', label: 'V', lines: ['l'] }] })),
  );
  seedConsoleStore({ isInitialized: true, backendAvailable: true, ...mySongs(library) });
  render(
    <LocaleProvider>
      <SongsTab onStage={() => {}} onLive={() => {}} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
  await act(flush);
  const shownBefore = screen.getAllByTestId('song-card').map((card) => card.querySelector('strong')?.textContent);
  expect(shownBefore).toContain('Hymn 1');
  const before = new Map(renders);

  fireEvent.change(screen.getByLabelText('Search songs, lyrics, author, key, CCLI...'), {
    target: { value: 'hymn 1' },
  });
  await act(flush);

  const shownAfter = screen.getAllByTestId('song-card').map((card) => card.querySelector('strong')?.textContent);
  expect(shownAfter[0]).toBe('Hymn 1');
  expect(shownAfter.slice(1).every((title) => /^Hymn 1\d$/.test(title ?? ''))).toBe(true);
  const grew = [...renders].filter(([name, times]) => times !== before.get(name)).map(([name]) => name);
  // Each card new to the view is drawn once; Hymn 1 stays in view and is not drawn again.
  expect(grew.sort()).toEqual(
    shownAfter
      .slice(1)
      .map((title) => `card ${title}`)
      .sort(),
  );
  expect(grew.every((name) => renders.get(name) === 1)).toBe(true);
});
