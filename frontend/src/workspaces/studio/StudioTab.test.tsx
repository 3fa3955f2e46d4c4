import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomPresentation } from '../../generated/contract';
import { testTransport } from '../../bridge';
import type { PresentationSummary } from '../../store/backend';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, deferred, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { createTextElement } from '../../slides/elements';
import type { ButtonProps } from '../../ui/components/Button';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { studioListeners } from './listeners';
import StudioTab from './StudioTab';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const opened: Array<{ deck: CustomPresentation; onClosed?: (saved: boolean) => void }> = [];
vi.mock('../../editor/SlideEditorHost', () => ({
  openSlideEditor: (deck: CustomPresentation, onClosed?: (saved: boolean) => void) => opened.push({ deck, onClosed }),
}));

// How many times each deck's entry was drawn: its Edit button names the deck.
const drawn = vi.hoisted(() => new Map<string, number>());
vi.mock('../../ui/components/Button', async (load) => {
  const real = await load<typeof import('../../ui/components/Button')>();
  const Counted = (props: ButtonProps) => {
    const label = props['aria-label'];
    if (label?.startsWith('Edit presentation: ')) {
      const name = label.slice('Edit presentation: '.length);
      drawn.set(name, (drawn.get(name) ?? 0) + 1);
    }
    return real.Button(props);
  };
  return { ...real, Button: Counted };
});

const summary = (id: string, name: string): PresentationSummary => ({
  id,
  name,
  slide_count: 2,
  version: 2,
  updated_at: 0,
});
const stored = (id: string, name: string): CustomPresentation => ({
  id,
  name,
  version: 2,
  theme: null,
  masters: null,
  slides: [
    { id: `${id}-1`, background: null, elements: [] },
    { id: `${id}-2`, background: null, elements: [] },
  ] as unknown as CustomPresentation['slides'],
});
const synced = (event: string) =>
  callsOf('plugin:event|emit')
    .filter((call) => call.args.event === event)
    .map((call) => call.args.payload);

function renderTab(list: PresentationSummary[]) {
  seedConsoleStore({ studioList: list });
  const staged: unknown[] = [];
  const live: unknown[] = [];
  render(
    <LocaleProvider>
      <StudioTab onStage={(item) => staged.push(item)} onLive={(item) => live.push(item)} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
  return { staged, live };
}

describe('the presentations workspace', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
    opened.length = 0;
    drawn.clear();
  });

  it('New saves a blank deck, lists it and opens the editor; a saved close shares list and slides', async () => {
    const decks: CustomPresentation[] = [];
    installFakeBackend({
      save_studio_presentation: ({ presentation }) => {
        decks.push(presentation as CustomPresentation);
        return null;
      },
      list_studio_presentations: () => decks.map((d) => ({ ...summary(d.id, d.name), slide_count: 1, updated_at: 5 })),
      load_studio_presentation: ({ id }) => ({ ...decks.find((d) => d.id === id)!, name: 'Edited' }),
    });
    renderTab([]);
    expect(screen.getByText('Build your first presentation')).toBeTruthy();
    fireEvent.click(screen.getByText('New presentation'));
    await act(flush);
    expect(opened).toHaveLength(1);
    expect(opened[0].deck.name).toBe('Untitled Presentation');
    expect(callsOf('save_studio_presentation')).toHaveLength(1);
    expect(consoleStore.getState().studioList.map((d) => d.name)).toEqual(['Untitled Presentation']);
    expect(synced('studio-sync')).toHaveLength(1);
    expect(screen.getByText('1 deck')).toBeTruthy();

    await act(async () => {
      opened[0].onClosed?.(true);
      await flush();
      await flush();
    });
    expect(synced('studio-sync')).toHaveLength(2);
    expect(synced('studio-slides-sync')).toEqual([{ id: opened[0].deck.id, slides: decks[0].slides }]);
  });

  // One deck of one slide is not "1 decks · 1 slides", in any language.
  it.each([
    ['en', [], '0 decks · 0 slides'],
    ['en', [{ ...summary('a', 'A'), slide_count: 1 }], '1 deck · 1 slide'],
    ['en', [summary('a', 'A'), summary('b', 'B')], '2 decks · 4 slides'],
    ['es', [{ ...summary('a', 'A'), slide_count: 1 }], '1 presentación · 1 diapositiva'],
    ['fr', [summary('a', 'A')], '1 présentation · 2 diapositives'],
  ] as const)('in %s, the header counts %j as "%s"', (locale, list, counts) => {
    window.localStorage.setItem('pref_locale', locale);
    installFakeBackend({});
    renderTab([...list]);
    expect(screen.getByText(counts)).toBeTruthy();
  });

  it('a deck of one slide says "1 slide" in its details', async () => {
    const one = stored('s', 'Sunday');
    installFakeBackend({ load_studio_presentation: () => ({ ...one, slides: one.slides.slice(0, 1) }) });
    renderTab([{ ...summary('s', 'Sunday'), slide_count: 1 }]);
    fireEvent.click(screen.getByRole('button', { pressed: false, name: /Sunday/ }));
    await act(flush);
    expect(screen.getByTestId('studio-details').textContent).toMatch(/1 slide · /);
  });

  it('a failed save opens no editor and says why', async () => {
    installFakeBackend({ save_studio_presentation: fail('disk full') });
    renderTab([]);
    fireEvent.click(screen.getByText('New'));
    await act(flush);
    expect(opened).toHaveLength(0);
    expect(consoleStore.getState().toast).toBe('Failed to create presentation: disk full');
    expect(consoleStore.getState().studioList).toEqual([]);
  });

  it('selecting a deck shows its slides to stage and send live', async () => {
    installFakeBackend({ load_studio_presentation: ({ id }) => stored(String(id), 'Sunday') });
    const { staged, live } = renderTab([summary('s', 'Sunday')]);
    fireEvent.click(screen.getByRole('button', { pressed: false, name: /Sunday/ }));
    await act(flush);
    fireEvent.click(screen.getAllByTitle('Stage slide')[1]);
    fireEvent.click(screen.getAllByTitle('Send slide live')[0]);
    expect(staged).toMatchObject([{ type: 'CustomSlide', data: { presentation_id: 's', slide_index: 1 } }]);
    expect(live).toMatchObject([{ type: 'CustomSlide', data: { slide_index: 0, slide_count: 2 } }]);
    const carried: Record<string, string> = {};
    const dataTransfer = { setData: (type: string, text: string) => (carried[type] = text), effectAllowed: '' };
    fireEvent.dragStart(screen.getAllByTitle('Drag to Up Next').at(-1)!, { dataTransfer });
    expect(JSON.parse(carried['application/x-quorvane-item'])).toMatchObject({ data: { slide_index: 1 } });
  });

  it('delete asks first, and a refused delete keeps the deck and the question', async () => {
    let refuse = true;
    installFakeBackend({
      load_studio_presentation: ({ id }) => stored(String(id), 'Sunday'),
      delete_studio_presentation: () => {
        if (refuse) throw new Error('database is locked');
        return null;
      },
    });
    renderTab([summary('s', 'Sunday'), summary('t', 'Other')]);
    fireEvent.click(screen.getAllByLabelText('Add to favorites')[0]);
    fireEvent.click(screen.getByRole('button', { pressed: false, name: /Sunday/ }));
    await act(flush);
    fireEvent.click(screen.getByText('Delete presentation'));
    expect(screen.getByText('Delete “Sunday”?')).toBeTruthy();
    const confirm = () => screen.getAllByRole('button', { name: 'Delete presentation' }).at(-1)!;
    await act(async () => {
      fireEvent.click(confirm());
      await flush();
    });
    expect(consoleStore.getState().studioList).toHaveLength(2);
    expect(screen.getByText('Delete “Sunday”?')).toBeTruthy();
    refuse = false;
    await act(async () => {
      fireEvent.click(confirm());
      await flush();
    });
    expect(consoleStore.getState().studioList.map((d) => d.id)).toEqual(['t']);
    expect(consoleStore.getState().expandedStudioPresId).toBeNull();
    expect(synced('studio-sync')).toEqual([[summary('t', 'Other')]]);
    expect(JSON.parse(window.localStorage.getItem('pref_presentationLibraryV1')!).favorites).toEqual([]);
    expect(screen.getByText('Select a presentation')).toBeTruthy();
  });

  describe('the deck list', () => {
    // Newest first: Easter Sunday, Youth Night, Easter Monday, Good Friday, Harvest.
    const decks = [
      { ...summary('a', 'Easter Sunday'), updated_at: 50 },
      { ...summary('b', 'Youth Night'), updated_at: 40 },
      { ...summary('c', 'Easter Monday'), updated_at: 30 },
      { ...summary('d', 'Good Friday'), updated_at: 20 },
      { ...summary('e', 'Harvest'), updated_at: 10 },
    ];
    const search = (value: string) => fireEvent.change(screen.getByRole('searchbox'), { target: { value } });
    /** The decks the operator can reach, in the order Tab visits them. */
    const reachable = () =>
      screen.getAllByRole('button', { name: /^Edit presentation: / }).map((button) => button.ariaLabel!.slice(19));
    const entries = () => [...screen.getByTestId('studio-decks').children] as HTMLElement[];
    const nameOf = (entry: Element) => entry.querySelector('.qv-studio-deck-name')!.textContent;
    const drawnSince = (before: Map<string, number>) =>
      [...drawn].filter(([name, count]) => count !== before.get(name)).map(([name]) => name);

    it('a keystroke draws no deck it keeps again, and the decks it leaves out leave the page', async () => {
      installFakeBackend({ load_studio_presentation: fail('not needed') });
      renderTab(decks);
      await act(flush);
      for (const [query, shown, caption, brought] of [
        ['e', ['Easter Sunday', 'Easter Monday', 'Harvest'], '3 decks matching your search', []],
        ['ea', ['Easter Sunday', 'Easter Monday'], '2 decks matching your search', []],
        ['eas', ['Easter Sunday', 'Easter Monday'], '2 decks matching your search', []],
        ['easter s', ['Easter Sunday'], '1 deck matching your search', []],
        ['  EASTER   ', ['Easter Sunday', 'Easter Monday'], '2 decks matching your search', ['Easter Monday']],
      ] as const) {
        const before = new Map(drawn);
        search(query);
        expect(drawnSince(before), query).toEqual(brought);
        expect(reachable(), query).toEqual(shown);
        expect(screen.getByText(caption)).toBeTruthy();
        expect(entries().map(nameOf), query).toEqual(shown);
      }
      search('zq');
      expect(screen.getByRole('status').textContent).toContain('No matching presentations');
      expect(reachable).toThrow();
    });

    it('clearing the search shows every deck again in the same order, drawing only the ones it brings back', async () => {
      installFakeBackend({ load_studio_presentation: fail('not needed') });
      renderTab(decks);
      await act(flush);
      const order = reachable();
      expect(order).toEqual(['Easter Sunday', 'Youth Night', 'Easter Monday', 'Good Friday', 'Harvest']);
      search('friday');
      expect(reachable()).toEqual(['Good Friday']);
      const before = new Map(drawn);
      search('');
      expect(drawnSince(before).sort()).toEqual(['Easter Monday', 'Easter Sunday', 'Harvest', 'Youth Night']);
      expect(entries().map(nameOf)).toEqual(order);
      expect(reachable()).toEqual(order);
      expect(screen.getByText('5 decks')).toBeTruthy();
    });

    it('a library of hundreds puts only the decks in view into the page, and the search reaches every deck', async () => {
      installFakeBackend({ load_studio_presentation: fail('not needed') });
      const many = Array.from({ length: 500 }, (_, i) => ({
        ...summary(`m${i}`, `Sermon ${i}`),
        updated_at: 1000 - i,
      }));
      renderTab(many);
      await act(flush);
      expect(screen.getByText('500 decks')).toBeTruthy();
      expect(entries().length).toBeLessThan(60);
      expect(entries()[0].getAttribute('aria-setsize')).toBe('500');
      search('sermon 499');
      expect(entries().map(nameOf)).toEqual(['Sermon 499']);
      expect(reachable()).toEqual(['Sermon 499']);
    });

    it('the list read again draws only the decks that changed, and favourites made one after another all stay', async () => {
      installFakeBackend({ load_studio_presentation: fail('not needed') });
      renderTab(decks);
      await act(flush);
      const before = new Map(drawn);
      act(() =>
        consoleStore
          .getState()
          .setStudioList(decks.map((deck) => (deck.id === 'd' ? { ...deck, slide_count: 9 } : { ...deck }))),
      );
      expect(drawnSince(before)).toEqual(['Good Friday']);
      expect(screen.getByText('9 slides')).toBeTruthy();

      // Each star acts on the favourites as they are then, not as the entry first saw them.
      fireEvent.click(screen.getAllByLabelText('Add to favorites')[4]);
      fireEvent.click(screen.getAllByLabelText('Add to favorites')[2]);
      expect(reachable()).toEqual(['Easter Monday', 'Harvest', 'Easter Sunday', 'Youth Night', 'Good Friday']);
      expect(JSON.parse(window.localStorage.getItem('pref_presentationLibraryV1')!).favorites).toEqual(['e', 'c']);
    });
  });

  describe('a deck another window saved', () => {
    /** The deck as stored: one slide saying `words`, on a theme named `theme`. */
    const worded = (words: string, theme: string): CustomPresentation => ({
      ...stored('s', 'Sunday'),
      theme: { name: theme },
      slides: [
        { id: 's-1', background: null, elements: [createTextElement({ content: words })] },
      ] as unknown as CustomPresentation['slides'],
    });
    const hear = (deck: CustomPresentation) =>
      act(async () => {
        studioListeners.find((row) => row.event === 'studio-slides-sync')!.apply({ id: deck.id, slides: deck.slides });
        await flush();
      });
    const previews = () => screen.getAllByTestId('slide-preview').map((preview) => preview.textContent);

    /** The deck selected and shown, then saved elsewhere; `reread` answers the workspace's read after that. */
    async function shownThenSaved(reread: 'as saved' | 'fails') {
      let onDisk = worded('Old words', 'Old theme');
      let answer = () => onDisk;
      installFakeBackend({ load_studio_presentation: () => answer() });
      const tab = renderTab([summary('s', 'Sunday')]);
      await act(flush);
      fireEvent.click(screen.getByRole('button', { pressed: false, name: /Sunday/ }));
      await act(flush);
      expect(previews()).toEqual(['Old words', 'Old words']);
      const loads = callsOf('load_studio_presentation').length;
      onDisk = worded('New words', 'New theme');
      answer = reread === 'fails' ? fail('database is locked') : () => onDisk;
      await hear(onDisk);
      expect(callsOf('load_studio_presentation')).toHaveLength(loads + 1);
      return { ...tab, saved: onDisk };
    }

    it('is shown and staged as saved, its theme read again from the back end', async () => {
      const { staged, live, saved } = await shownThenSaved('as saved');
      expect(previews()).toEqual(['New words', 'New words']);
      fireEvent.click(screen.getByTitle('Stage slide'));
      fireEvent.click(screen.getByTitle('Send slide live'));
      for (const sent of [staged, live])
        expect(sent).toMatchObject([
          { data: { presentation_id: 's', elements: saved.slides[0].elements, theme: { name: 'New theme' } } },
        ]);
    });

    it('that cannot be read again offers nothing to stage and says why', async () => {
      const { staged } = await shownThenSaved('fails');
      expect(screen.getByRole('alert').textContent).toBe('Could not load this presentation: database is locked');
      expect(screen.queryByTitle('Stage slide')).toBeNull();
      expect(previews()).toEqual(['New words']);
      expect(staged).toEqual([]);
    });

    it('read again while a later save lands is read once more, so the later save wins', async () => {
      const first = worded('First save', 'Old theme');
      const second = worded('Second save', 'New theme');
      const held = deferred<CustomPresentation>();
      const { staged } = await shownThenSaved('as saved');
      const loads = callsOf('load_studio_presentation').length;
      installFakeBackend({
        load_studio_presentation: () =>
          callsOf('load_studio_presentation').length === loads + 1 ? held.promise : second,
      });
      await hear(first);
      await hear(second);
      await act(async () => {
        held.resolve(first);
        await flush();
      });
      expect(callsOf('load_studio_presentation')).toHaveLength(loads + 2);
      expect(previews()).toEqual(['Second save', 'Second save']);
      fireEvent.click(screen.getByTitle('Stage slide'));
      expect(staged).toMatchObject([{ data: { elements: second.slides[0].elements, theme: { name: 'New theme' } } }]);
    });

    it('closed in this window’s editor offers nothing to stage until it is read again as saved', async () => {
      const before = worded('Old words', 'Old theme');
      const saved = worded('New words', 'New theme');
      let reread: Promise<CustomPresentation> | null = null;
      const held = deferred<CustomPresentation>();
      installFakeBackend({
        list_studio_presentations: [summary('s', 'Sunday')],
        load_studio_presentation: () => reread ?? before,
      });
      const { staged } = renderTab([summary('s', 'Sunday')]);
      await act(flush);
      fireEvent.click(screen.getByRole('button', { pressed: false, name: /Sunday/ }));
      fireEvent.click(screen.getByText('Open editor'));
      await act(flush);
      expect(opened).toHaveLength(1);
      reread = held.promise;
      await act(async () => {
        opened[0].onClosed?.(true);
        await flush();
      });
      expect(screen.getByRole('status').textContent).toBe('Loading presentation…');
      expect(screen.queryByTitle('Stage slide')).toBeNull();
      await act(async () => {
        held.resolve(saved);
        await flush();
      });
      fireEvent.click(screen.getByTitle('Stage slide'));
      expect(staged).toMatchObject([{ data: { elements: saved.slides[0].elements, theme: { name: 'New theme' } } }]);
      expect(synced('studio-slides-sync')).toEqual([{ id: 's', slides: saved.slides }]);
    });
  });
});
