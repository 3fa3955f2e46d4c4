import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Verse } from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import BibleTab from './BibleTab';
import { followWorkspaceOpening } from '../openFocus';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const verse = (chapter: number, n: number, version = 'KJV'): Verse => ({
  book: 'John',
  chapter,
  verse: n,
  text: `John ${chapter}:${n} text`,
  version,
});

function setup() {
  installFakeBackend({
    get_chapter: (args: { chapter: number; version: string }) =>
      args.chapter <= 4 ? [1, 2, 3].map((n) => verse(args.chapter, n, args.version)) : [],
    get_next_verse: (args: { chapter: number; verse: number }) =>
      args.verse < 3 ? verse(args.chapter, args.verse + 1) : verse(args.chapter + 1, 1),
    get_prev_verse: (args: { chapter: number; verse: number }) =>
      args.verse > 1 ? verse(args.chapter, args.verse - 1) : verse(args.chapter - 1, 3),
  });
  seedConsoleStore({ availableVersions: ['KJV'], books: ['John'], selectedBook: 'John', selectedChapter: 3 });
  const calls: string[] = [];
  const where = (item: DisplayItem) => {
    const v = item.data as unknown as Verse;
    return `${v.chapter}:${v.verse}`;
  };
  render(
    <LocaleProvider>
      <BibleTab
        onStage={(item) => {
          calls.push(`stage ${where(item)}`);
          seedConsoleStore({ stagedItem: item });
        }}
        onLive={(item) => calls.push(`live ${where(item)}`)}
      />
    </LocaleProvider>,
  );
  return calls;
}

const title = () => screen.getByTestId('reader-title').textContent ?? '';
const selected = () => document.querySelector('.qv-bible-verse.is-selected')?.getAttribute('data-verse');

describe('chapter reader keyboard', () => {
  it('Enter stages, Enter again sends live, arrows cross the chapter ends', async () => {
    const calls = setup();
    await waitFor(() => expect(document.querySelectorAll('.qv-bible-verse')).toHaveLength(3));
    const list = screen.getByTestId('chapter-verses');
    expect(list.dataset.keyboardScope).toBe('chapter');
    fireEvent.keyDown(list, { key: 'Enter' });
    fireEvent.keyDown(list, { key: 'Enter' });
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(calls).toEqual(['stage 3:1', 'live 3:1', 'stage 3:1']);

    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(selected()).toBe('3');
    await act(async () => void fireEvent.keyDown(list, { key: 'ArrowDown' }));
    await waitFor(() => expect(title()).toMatch(/^John 4/));
    await waitFor(() => expect(selected()).toBe('1'));
    await act(async () => void fireEvent.keyDown(screen.getByTestId('chapter-verses'), { key: 'ArrowUp' }));
    await waitFor(() => expect(title()).toMatch(/^John 3/));
    await waitFor(() => expect(selected()).toBe('3'));
  });

  it('follows a verse sent live elsewhere into its chapter and translation', async () => {
    setup();
    await waitFor(() => expect(title()).toMatch(/^John 3/));
    act(() => seedConsoleStore({ liveItem: { type: 'Verse', data: verse(2, 2, 'WEB') } as unknown as DisplayItem }));
    await waitFor(() => expect(title()).toMatch(/^John 2.*WEB/));
    await waitFor(() =>
      expect(document.querySelector('.qv-bible-verse.is-live')?.getAttribute('data-verse')).toBe('2'),
    );
    expect(consoleStore.getState()).toMatchObject({ selectedChapter: 2, selectedVerse: 2 });
  });

  it('Next chapter past the last one says so and changes nothing', async () => {
    setup();
    act(() => seedConsoleStore({ selectedChapter: 4 }));
    await waitFor(() => expect(title()).toMatch(/^John 4/));
    fireEvent.click(screen.getByText('Next chapter'));
    await waitFor(() => expect(consoleStore.getState().toast).toBe('No chapter 5 in John'));
    expect(title()).toMatch(/^John 4/);
  });
});

describe('opening the workspace', () => {
  it.each([
    { name: 'opened with F1 from another workspace, the quick picker has the focus', switched: true },
    { name: 'shown at start-up, the focus stays with the console keys', switched: false },
  ])('$name', async ({ switched }) => {
    seedConsoleStore({ activeTab: 'songs' });
    const stop = followWorkspaceOpening();
    try {
      if (switched) consoleStore.getState().setActiveTab('bible');
      setup();
      await waitFor(() => expect(screen.getByTestId('picker-book')).toBeTruthy());
      expect(document.activeElement === screen.getByTestId('picker-book')).toBe(switched);
    } finally {
      stop();
    }
  });
});

describe("the manual selection's Add to plan button", () => {
  it('adds the selected verse even while a range from the quick picker is staged', async () => {
    const genesis = { book: 'Genesis', chapter: 1, verse: 1, text: 'In the beginning', version: 'KJV' };
    installFakeBackend({ get_verse: genesis, get_chapter: [], save_service: null });
    const staged: DisplayItem = { type: 'Verse', data: { ...verse(3, 16), verse_end: 18 } };
    seedConsoleStore({
      availableVersions: ['KJV'],
      books: ['Genesis', 'John'],
      selectedBook: 'Genesis',
      selectedChapter: 1,
      selectedVerse: 1,
      bibleVersion: 'KJV',
      stagedItem: staged,
    });
    render(
      <LocaleProvider>
        <BibleTab onStage={() => {}} onLive={() => {}} />
      </LocaleProvider>,
    );
    await act(async () => void fireEvent.click(screen.getByTestId('bible-add-to-plan')));
    await waitFor(() => expect(consoleStore.getState().scheduleEntries).toHaveLength(1));
    expect(consoleStore.getState().scheduleEntries[0].item).toEqual({ type: 'Verse', data: genesis });
  });
});
