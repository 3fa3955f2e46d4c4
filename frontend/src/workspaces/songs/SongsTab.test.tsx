import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Song } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { normalizeSong, songSearchText } from '../../songs/songFunctions';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { listingOf } from '../../store/songCache';
import { mySongs, song } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { matchKey } from '../../shell/keyTable';
import { useConsoleKeyboard } from '../../shell/useConsoleKeyboard';
import { followWorkspaceOpening } from '../openFocus';
import SongsTab from './SongsTab';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

// The console's key handler, which runs the runner's page keys as it runs every action's.
function ConsoleKeys() {
  useConsoleKeyboard('main');
  return null;
}

const threeLines = normalizeSong(
  song({ id: 'x', title: 'Amazing', sections: [{ id: 'v', label: 'Verse 1', lines: ['one', 'two', 'three'] }] }),
);

function renderTab(songs: Song[] = [threeLines], hymns: Song[] = []) {
  seedConsoleStore({
    isInitialized: true,
    backendAvailable: true,
    ...mySongs(songs),
    hymnLibrary: hymns.map(normalizeSong),
  });
  const staged: unknown[] = [];
  const view = render(
    <LocaleProvider>
      <ConsoleKeys />
      <SongsTab onStage={(item) => staged.push(item)} onLive={() => {}} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
  return { ...view, staged };
}

describe('the songs workspace', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
  });

  it('at two lines per display End goes to the last page and moves the visible overlay there', async () => {
    installFakeBackend({ show_lower_third: null });
    renderTab();
    seedConsoleStore({ ltLinesPerDisplay: 2, ltVisible: true, ltSongId: 'x' });
    fireEvent.click(screen.getByLabelText('Open Amazing'));
    expect(screen.getByTestId('runner-position').textContent).toBe('Verse 1 · page 1 of 2');
    fireEvent.keyDown(window, { key: 'End' });
    await act(flush);
    expect(screen.getByTestId('runner-position').textContent).toBe('Verse 1 · page 2 of 2');
    expect(callsOf('show_lower_third').map((call) => call.args.data)).toEqual([
      { kind: 'Lyrics', data: { line1: 'three', line2: null, section_label: 'Verse 1' } },
    ]);
    expect(consoleStore.getState().ltLineIndex).toBe(2);
    fireEvent.keyDown(window, { key: 'Home' });
    expect(screen.getByTestId('runner-position').textContent).toBe('Verse 1 · page 1 of 2');
  });

  it('a keystroke that brings new cards paints them first, then asks for each of their songs once', async () => {
    const library = Array.from({ length: 40 }, (_, at) =>
      song({ id: `n${at}`, title: `Number ${at}`, sections: [{ id: 'v', label: 'Verse 1', lines: [`line ${at}`] }] }),
    );
    installFakeBackend({
      get_song: ({ id }) => library.find((one) => one.id === id) ?? null,
      search_songs: () => [],
    });
    renderTab(library);
    // The window holds none of the songs whole, as after a start with a large library.
    act(() => seedConsoleStore({ songCache: new Map() }));
    const nextPaint = () => act(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
    await nextPaint();
    await act(flush);
    testTransport().sent.length = 0;
    fireEvent.change(screen.getByLabelText('Search songs, lyrics, author, key, CCLI...'), {
      target: { value: 'number 3' },
    });
    const titles = screen.getAllByTestId('song-card').map((card) => card.querySelector('strong')?.textContent);
    expect(titles.slice(0, 3)).toEqual(['Number 3', 'Number 30', 'Number 31']);
    expect(callsOf('get_song')).toEqual([]);
    await nextPaint();
    await act(flush);
    const asked = callsOf('get_song').map((call) => call.args.id);
    const fresh = titles.filter((title) => title !== 'Number 3').map((title) => `n${title!.slice(7)}`);
    expect([...asked].sort()).toEqual([...fresh].sort());
    expect(screen.getAllByText('1 section · 1 lyric line', { exact: false }).length).toBe(titles.length);
  });

  it('leaves the page keys to a focused text field, and stages the current page', () => {
    installFakeBackend();
    const { staged } = renderTab();
    seedConsoleStore({ ltLinesPerDisplay: 1, ltAutoAdvance: true });
    fireEvent.click(screen.getByLabelText('Open Amazing'));
    const seconds = screen.getByRole('spinbutton');
    seconds.focus();
    fireEvent.keyDown(seconds, { key: 'ArrowRight' });
    expect(screen.getByTestId('runner-position').textContent).toBe('Verse 1 · page 1 of 3');
    seconds.blur();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.click(screen.getByText('Stage page'));
    expect(staged).toMatchObject([{ type: 'Song', data: { song_id: 'x', slide_index: 1, lines: ['two'] } }]);
  });

  it('while a page of the song waits in Up Next, the runner keys move it, so Enter takes the page shown', () => {
    installFakeBackend();
    const { staged } = renderTab();
    seedConsoleStore({ ltLinesPerDisplay: 1 });
    fireEvent.click(screen.getByLabelText('Open Amazing'));
    // Nothing of this song staged: the keys only move the runner.
    seedConsoleStore({ stagedItem: { type: 'Song', data: { song_id: 'other', slide_index: 0 } } as never });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(staged).toEqual([]);
    fireEvent.keyDown(window, { key: 'Home' });
    fireEvent.click(screen.getByText('Stage page'));
    act(() => seedConsoleStore({ stagedItem: staged[0] as never }));
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'End' });
    expect(staged.map((item) => (item as { data: { slide_index: number } }).data.slide_index)).toEqual([0, 1, 2]);
  });

  it("the page keys are the runner's only while it is open; closed, Space steps the lyric lines again", () => {
    installFakeBackend();
    renderTab();
    fireEvent.click(screen.getByLabelText('Open Amazing'));
    expect(matchKey({ key: ' ' })?.action).toBe('songPageNext');
    fireEvent.click(screen.getByText('Back'));
    expect(matchKey({ key: ' ' })?.action).toBe('lyricNext');
    expect(matchKey({ key: 'ArrowRight' })?.action).toBe('navNext');
  });

  it('a song without lines offers no page to stage, send live, plan or overlay', () => {
    installFakeBackend();
    renderTab([normalizeSong(song({ id: 'e', title: 'Empty', sections: [{ id: 's', label: 'V', lines: [] }] }))]);
    expect((screen.getByText('Add to plan').closest('button') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('Open Empty'));
    for (const label of ['Stage page', 'Live now', 'Add to plan', 'Show overlay']) {
      expect((screen.getByText(label).closest('button') as HTMLButtonElement).disabled).toBe(true);
    }
    expect(screen.getByText('No sections to preview')).toBeTruthy();
  });

  it('imports a pasted chord sheet after review and opens it in the runner', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'new' }) });
    renderTab([]);
    expect(screen.getByText('No songs yet')).toBeTruthy();
    fireEvent.click(screen.getAllByText('Import lyrics')[0]);
    const panel = screen.getByTestId('song-import');
    fireEvent.change(within(panel).getByLabelText('Lyrics to import'), {
      target: { value: '{title: Grace}\n{start_of_verse: Verse 1}\n[G]Amazing [C]grace\nHow [D]sweet\n{end_of_verse}' },
    });
    expect(within(panel).getByText('Chords detected · they will be removed from lyric lines.')).toBeTruthy();
    fireEvent.click(within(panel).getByText('Review parse'));
    fireEvent.click(within(screen.getByTestId('import-review')).getByText('Import lyrics'));
    await act(flush);
    expect(callsOf('save_song')[0].args.song).toMatchObject({ id: '', title: 'Grace' });
    expect(within(screen.getByTestId('song-runner')).getByText('Grace')).toBeTruthy();
    expect(consoleStore.getState().songs.map((found) => found.id)).toEqual(['new']);
  });

  it('a failed save keeps the editor and its working copy, says why and leaves the list', async () => {
    installFakeBackend({ save_song: fail('disk full') });
    renderTab();
    fireEvent.click(screen.getByText('New song'));
    const dialog = screen.getByRole('dialog');
    fireEvent.change(within(dialog).getByPlaceholderText('Song title'), { target: { value: 'Fresh' } });
    fireEvent.change(within(dialog).getByPlaceholderText('One lyric line per row'), { target: { value: 'A line' } });
    fireEvent.click(within(dialog).getByText('Save song'));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Save failed: disk full');
    expect(within(screen.getByRole('dialog')).getByText('Save failed')).toBeTruthy();
    expect((within(dialog).getByPlaceholderText('Song title') as HTMLInputElement).value).toBe('Fresh');
    expect(consoleStore.getState().songs.map((found) => found.id)).toEqual(['x']);
    fireEvent.click(within(dialog).getByText('Cancel'));
    expect(within(dialog).getByText('Discard unsaved changes?')).toBeTruthy();
  });

  it.each([
    [['one', 'two'], 'Unknown author · 1 page'],
    [['one', 'two', 'three'], 'Unknown author · 2 pages'],
  ])('the runner counts the pages of a song of lines %j as "%s"', (lines, credits) => {
    installFakeBackend();
    renderTab([song({ id: 'x', title: 'Amazing', sections: [{ id: 'v', label: 'Verse 1', lines }] })]);
    seedConsoleStore({ ltLinesPerDisplay: 2 });
    fireEvent.click(screen.getByLabelText('Open Amazing'));
    expect(within(screen.getByTestId('song-runner')).getByText(credits)).toBeTruthy();
  });

  it('the lines box takes a song typed line by line, Enter by Enter', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'typed' }) });
    renderTab();
    fireEvent.click(screen.getByText('New song'));
    const dialog = screen.getByRole('dialog');
    fireEvent.change(within(dialog).getByPlaceholderText('Song title'), { target: { value: 'Typed' } });
    const box = within(dialog).getByPlaceholderText('One lyric line per row') as HTMLTextAreaElement;
    // Each change is what the box holds after one more key: the Enter leaves an empty last line.
    fireEvent.change(box, { target: { value: 'abc' } });
    expect(within(dialog).getByText('1 line')).toBeTruthy();
    for (const text of ['abc', 'abc\n', 'abc\nd', 'abc\ndef', 'abc\ndef\n', 'abc\ndef\n\n', 'abc\ndef\n\ng']) {
      fireEvent.change(box, { target: { value: text } });
      expect(box.value).toBe(text);
    }
    expect(within(dialog).getByText('4 lines')).toBeTruthy();
    fireEvent.click(within(dialog).getByText('Save song'));
    await act(flush);
    expect(callsOf('save_song')[0].args.song).toMatchObject({ sections: [{ lines: ['abc', 'def', '', 'g'] }] });
  });

  it('a deleted section comes back in its place and in the sung order with Undo', async () => {
    installFakeBackend();
    const sung = normalizeSong(
      song({
        id: 'o',
        title: 'Ordered',
        sections: [
          { id: 'v1', label: 'Verse 1', lines: ['one'] },
          { id: 'c', label: 'Chorus', lines: ['sing'] },
          { id: 'v2', label: 'Verse 2', lines: ['two'] },
        ],
        arrangement_steps: [{ section_id: 'c' }, { section_id: 'v1' }, { section_id: 'c' }, { section_id: 'v2' }],
      }),
    );
    renderTab([sung]);
    fireEvent.click(screen.getByText('More actions'));
    fireEvent.click(screen.getByText('Edit'));
    await act(flush);
    const dialog = screen.getByRole('dialog');
    const labels = () =>
      within(dialog)
        .getAllByLabelText('Section label')
        .map((field) => (field as HTMLInputElement).value);
    fireEvent.click(within(within(dialog).getAllByTestId('editor-section')[1]).getByLabelText('Delete section'));
    expect(labels()).toEqual(['Verse 1', 'Verse 2']);
    expect(within(dialog).getByTestId('section-deleted').textContent).toContain('Section “Chorus” deleted.');
    fireEvent.click(within(dialog).getByText('Undo'));
    expect(labels()).toEqual(['Verse 1', 'Chorus', 'Verse 2']);
    expect(within(dialog).queryByTestId('section-deleted')).toBeNull();
    expect(within(dialog).queryByText('Unsaved changes')).toBeNull();
    // Another change after a delete keeps the delete: Undo is gone.
    fireEvent.click(within(within(dialog).getAllByTestId('editor-section')[0]).getByLabelText('Delete section'));
    fireEvent.change(within(dialog).getByPlaceholderText('Song title'), { target: { value: 'Renamed' } });
    expect(within(dialog).queryByText('Undo')).toBeNull();
    expect(labels()).toEqual(['Chorus', 'Verse 2']);
  });

  it('a hymn offers only "Add to my songs", which copies it into My songs under a new id', async () => {
    installFakeBackend({ save_song: ({ song: sent }) => ({ ...sent, id: 'copied' }) });
    renderTab([], [song({ id: 'h', title: 'Old Hymn', sections: [{ id: 's', label: 'V', lines: ['l'] }] })]);
    fireEvent.click(screen.getByRole('tab', { name: /Hymn library/ }));
    fireEvent.click(screen.getByText('More actions'));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['Add to my songs']);
    fireEvent.click(screen.getByText('Add to my songs'));
    await act(flush);
    expect(callsOf('save_song')[0].args.song).toMatchObject({ id: '', title: 'Old Hymn' });
    expect(within(screen.getByTestId('song-runner')).getByText('Old Hymn')).toBeTruthy();
    fireEvent.click(screen.getByText('Back'));
    expect(screen.getByRole('tab', { name: /My songs/ }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('My song')).toBeTruthy();
  });

  it('a search without match offers to clear it; an unavailable back end offers Retry', () => {
    installFakeBackend();
    renderTab();
    fireEvent.change(screen.getByLabelText('Search songs, lyrics, author, key, CCLI...'), { target: { value: 'zzz' } });
    expect(screen.getByText('No songs match')).toBeTruthy();
    fireEvent.click(screen.getByText('Clear search and filters'));
    expect(screen.getAllByTestId('song-card')).toHaveLength(1);
    act(() => seedConsoleStore({ backendAvailable: false }));
    expect(screen.getByText('Songs unavailable')).toBeTruthy();
    expect(screen.getByText('Retry')).toBeTruthy();
  });

  it('deleting asks first, then removes the song', async () => {
    installFakeBackend({ delete_song: null });
    renderTab();
    fireEvent.click(screen.getByText('More actions'));
    fireEvent.click(screen.getByText('Delete'));
    expect(screen.getByText('Delete "Amazing"?')).toBeTruthy();
    fireEvent.click(screen.getByText('Delete song'));
    await act(flush);
    expect(callsOf('delete_song')[0].args).toEqual({ id: 'x' });
    expect(screen.getByText('No songs yet')).toBeTruthy();
  });

  it('a song not held yet is fetched when it opens; a search also shows what the back end finds in the lyrics', async () => {
    const chorus = normalizeSong(
      song({ id: 'c', title: 'Zion', sections: [{ id: 'v', label: 'Chorus', lines: ['we are marching'] }] }),
    );
    installFakeBackend({
      get_song: ({ id }) => (id === 'c' ? chorus : null),
      search_songs: ({ query }) => (query === 'marching' ? ['c'] : []),
    });
    renderTab([threeLines]);
    act(() => seedConsoleStore({ songs: [...consoleStore.getState().songs, listingOf(chorus)] }));
    await act(flush);
    const search = screen.getByLabelText('Search songs, lyrics, author, key, CCLI...');
    fireEvent.change(search, { target: { value: 'Marc' } });
    fireEvent.change(search, { target: { value: 'Marching ' } });
    await waitFor(() =>
      expect(screen.getAllByTestId('song-card').map((card) => card.querySelector('strong')?.textContent)).toEqual([
        'Zion',
      ]),
    );
    // Only the query the operator rested on went to the back end.
    expect(callsOf('search_songs').map((call) => call.args)).toEqual([{ query: 'marching' }]);
    fireEvent.click(screen.getByLabelText('Open Zion'));
    await act(flush);
    expect(within(screen.getByTestId('song-runner')).getByText('Zion')).toBeTruthy();
    expect(callsOf('get_song').map((call) => call.args)).toEqual([{ id: 'c' }]);
  });

  it('a library of 10,000 songs puts only the cards in view into the page, and a search finds one far down', async () => {
    const library = Array.from({ length: 10_000 }, (_, at) =>
      normalizeSong(
        song({
          id: `song-${at}`,
          title: `Song ${String(at).padStart(5, '0')}`,
          sections: [{ id: `s${at}`, label: 'Verse 1', lines: [`line of song ${at}`, 'and another'] }],
        }),
      ),
    );
    // The back end searches the lyrics, which the list does not carry.
    installFakeBackend({
      search_songs: ({ query }) => library.filter((one) => songSearchText(one).includes(query)).map((one) => one.id),
    });
    renderTab(library);
    expect(screen.getByText('10000 songs · open a song to preview its pages')).toBeTruthy();
    const drawn = screen.getAllByTestId('song-card').length;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(60);
    const list = screen.getByTestId('song-list');
    expect(list.querySelectorAll('.qv-song-thumb p').length).toBeLessThan(60 * 2);
    expect(list.querySelector('li')?.getAttribute('aria-setsize')).toBe('10000');
    const search = screen.getByLabelText('Search songs, lyrics, author, key, CCLI...');
    fireEvent.change(search, { target: { value: 'song 9998' } });
    fireEvent.change(search, { target: { value: 'song 99987' } });
    await act(flush);
    expect(screen.queryAllByTestId('song-card')).toHaveLength(0);
    expect(screen.getByText('No songs match')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'song 9998' } });
    await waitFor(() =>
      expect(screen.getAllByTestId('song-card').map((card) => card.querySelector('strong')?.textContent)).toEqual([
        'Song 09998',
      ]),
    );
  });
});

describe('opening the songs workspace', () => {
  it.each([
    { name: 'opened with F2 from another workspace, the search has the focus', switched: true },
    { name: 'shown at start-up, the focus stays with the console keys', switched: false },
  ])('$name', ({ switched }) => {
    resetConsoleStore();
    seedConsoleStore({ activeTab: 'bible' });
    const stop = followWorkspaceOpening();
    try {
      if (switched) consoleStore.getState().setActiveTab('songs');
      renderTab();
      const search = screen.getByPlaceholderText('Search songs, lyrics, author, key, CCLI...');
      expect(document.activeElement === search).toBe(switched);
    } finally {
      stop();
    }
  });
});
