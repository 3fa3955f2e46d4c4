import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomPresentation, JsonValue, PlatformSyncResult } from '../../../generated/contract';
import { testTransport } from '../../../bridge';
import type { PresentationSummary } from '../../../store/backend';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend, type FakeAnswers } from '../../../test/fakeBackend';
import { LocaleProvider } from '../../../ui/i18n/LocaleProvider';
import StudioTab from '../StudioTab';
import { parseLinks } from './cloudSyncState';
import { installWorkspaces } from '../../../shell/workspaceTable';
import { WORKSPACES } from '../../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

vi.mock('../../../editor/SlideEditorHost', () => ({ openSlideEditor: () => {} }));

const LINKS_KEY = 'pref_cloudPresentationLinksV1';

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i += 1) await flush();
  });

/** A dashboard deck's full content as the pull hands it over. */
const cloudContent = (id: string, name: string, revision: number, extra: Record<string, JsonValue> = {}) => ({
  id,
  name,
  revision,
  version: 2,
  theme: null,
  masters: null,
  slides: [
    {
      id: 'cs1',
      background: { type: 'color', value: '#000000' },
      elements: [
        { id: 'ce1', kind: 'text', groupId: 'g1' },
        { id: 'ce2', kind: 'text', groupId: 'g1' },
      ],
    },
    { id: 'cs2', background: null, elements: [] },
  ],
  ...extra,
});

function pulled(contents: Record<string, JsonValue>, summaries?: JsonValue[]): PlatformSyncResult {
  return {
    organization: { id: 'org-1', name: 'Grace Church' },
    device: { machineId: 'machine' },
    expiresAt: 1,
    servicePlans: [],
    planCursor: 3,
    presentations:
      summaries ??
      Object.entries(contents).map(([id, content]) => ({
        id,
        revision: (content as { revision?: number }).revision ?? 0,
      })),
    presentationCursor: 4,
    presentationDetails: contents,
    deletedPlans: [],
  };
}

/** A library that stores decks by id, as the back end does, answering `pull` to the dialog. */
function library(pull: FakeAnswers['platform_sync_pull'], existing: CustomPresentation[] = []) {
  const decks = new Map(existing.map((deck) => [deck.id, deck]));
  installFakeBackend({
    platform_sync_pull: pull,
    save_studio_presentation: ({ presentation }) => {
      decks.set(presentation.id, presentation);
      return null;
    },
    load_studio_presentation: ({ id }) => decks.get(id)!,
    list_studio_presentations: () => [...decks.values()].map(summaryOf),
  });
  return decks;
}

const summaryOf = (deck: CustomPresentation): PresentationSummary => ({
  id: deck.id,
  name: deck.name,
  slide_count: deck.slides.length,
  version: 2,
  updated_at: 9,
});

const localDeck = (id: string, name: string): CustomPresentation => ({
  id,
  name,
  version: 2,
  theme: null,
  masters: null,
  slides: [{ id: `${id}-1`, background: null, elements: [] }] as unknown as CustomPresentation['slides'],
});

async function openCloud(list: PresentationSummary[] = []) {
  seedConsoleStore({ studioList: list });
  render(
    <LocaleProvider>
      <StudioTab onStage={() => {}} onLive={() => {}} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
  const cloud = screen.getByTitle('Sync presentations from the Quorvane Dashboard');
  cloud.focus();
  fireEvent.click(cloud);
  await settle();
  return screen.getByTestId('cloud-dialog');
}

const savedDecks = () =>
  callsOf('save_studio_presentation').map((call) => call.args.presentation as CustomPresentation);
const storedLinks = () => JSON.parse(window.localStorage.getItem(LINKS_KEY) ?? 'null') as unknown;
const row = (cloudId: string) => within(screen.getByTestId(`cloud-deck-${cloudId}`));

beforeEach(() => {
  resetConsoleStore();
  testTransport().sent.length = 0;
  window.localStorage.clear();
  vi.stubEnv('VITE_QUORVANE_DASHBOARD_URL', ' https://dash.example.org/api ');
});
afterEach(() => {
  vi.unstubAllEnvs();
});

describe('the cloud presentations dialog', () => {
  it('without a packaged Dashboard address says so and pulls nothing', async () => {
    vi.stubEnv('VITE_QUORVANE_DASHBOARD_URL', '  ');
    library(() => pulled({}));
    const dialog = await openCloud();
    expect(within(dialog).getByText(/packaged without a Dashboard address/)).toBeTruthy();
    expect(callsOf('platform_sync_pull')).toHaveLength(0);
    expect(screen.queryByText('Refresh')).toBeNull();
    expect(screen.queryByText('Full')).toBeNull();
  });

  it('shows a failed pull as the back end said it, then Refresh and Full pull again', async () => {
    let answer: () => PlatformSyncResult = fail('device credential exchange failed with HTTP 401 Unauthorized.');
    library(() => answer());
    const dialog = await openCloud();
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'device credential exchange failed with HTTP 401 Unauthorized.',
    );
    expect(within(dialog).getByText(/then choose Refresh/)).toBeTruthy();

    answer = () => pulled({});
    fireEvent.click(screen.getByText('Refresh'));
    await settle();
    expect(within(dialog).getByText('Organization: Grace Church')).toBeTruthy();
    expect(within(dialog).getByText(/no presentations for this organization yet/)).toBeTruthy();

    fireEvent.click(screen.getByText('Full'));
    await settle();
    expect(callsOf('platform_sync_pull').map((call) => call.args)).toEqual([
      { apiUrl: 'https://dash.example.org/api', forceFull: false },
      { apiUrl: 'https://dash.example.org/api', forceFull: false },
      { apiUrl: 'https://dash.example.org/api', forceFull: true },
    ]);
  });

  it('Import saves a new local deck, records the link and then shows the deck as imported', async () => {
    const decks = library(() => pulled({ c1: cloudContent('c1', 'Easter Morning', 3) }));
    await openCloud();
    expect(row('c1').getByText('2 slides')).toBeTruthy();
    expect(row('c1').getByText('New')).toBeTruthy();
    fireEvent.click(row('c1').getByRole('button', { name: 'Import Easter Morning as a new presentation' }));
    await settle();

    const [saved] = savedDecks();
    expect(saved.id).not.toBe('c1');
    expect(saved.name).toBe('Easter Morning');
    expect(saved.slides.map((slide) => slide.id)).not.toContain('cs1');
    // Elements get new ids, and the two grouped elements stay one group.
    const [first, second] = saved.slides[0].elements as unknown as Array<{ id: string; groupId: string }>;
    expect(first.id).not.toBe('ce1');
    expect(first.groupId).not.toBe('g1');
    expect(second.groupId).toBe(first.groupId);
    expect(decks.has(saved.id)).toBe(true);
    expect(storedLinks()).toEqual({ c1: { localId: saved.id, revision: 3 } });

    const state = consoleStore.getState();
    expect(state.studioList.map((deck) => deck.id)).toEqual([saved.id]);
    expect(state.expandedStudioPresId).toBe(saved.id);
    expect(state.studioSlides[saved.id]).toEqual(saved.slides);
    expect(state.toast).toBe('Synced Easter Morning from the Dashboard');
    expect(callsOf('plugin:event|emit').filter((call) => call.args.event === 'studio-sync')).toHaveLength(1);
    expect(row('c1').getByText('Imported')).toBeTruthy();
    expect(row('c1').queryByText('Import')).toBeNull();
    expect(row('c1').getByRole('button', { name: /Replace the local Easter Morning/ })).toBeTruthy();
  });

  it('a newer cloud revision shows as changed; Update replaces the linked deck under its own id, Copy adds one', async () => {
    const local = localDeck('local-7', 'Easter Morning');
    window.localStorage.setItem(LINKS_KEY, JSON.stringify({ c1: { localId: 'local-7', revision: 3 } }));
    library(() => pulled({ c1: cloudContent('c1', 'Easter Morning (revised)', 5) }), [local]);
    await openCloud([summaryOf(local)]);
    expect(row('c1').getByText('Changed since import')).toBeTruthy();

    fireEvent.click(row('c1').getByRole('button', { name: /^Replace the local/ }));
    await settle();
    const [updated] = savedDecks();
    expect(updated.id).toBe('local-7');
    expect(updated.name).toBe('Easter Morning (revised)');
    expect(updated.slides).toHaveLength(2);
    // Other windows drop the old slides of the deck, as after a save in the editor.
    const told = callsOf('plugin:event|emit').filter((call) => call.args.event === 'studio-slides-sync');
    expect(told.map((call) => call.args.payload)).toEqual([{ id: 'local-7', slides: updated.slides }]);
    expect(storedLinks()).toEqual({ c1: { localId: 'local-7', revision: 5 } });
    expect(row('c1').getByText('Imported')).toBeTruthy();
    expect(consoleStore.getState().studioList.map((deck) => deck.id)).toEqual(['local-7']);

    fireEvent.click(row('c1').getByRole('button', { name: /^Save .* as another new presentation/ }));
    await settle();
    const copy = savedDecks()[1];
    expect(copy.id).not.toBe('local-7');
    expect(copy.id).not.toBe('c1');
    expect(copy.name).toBe('Easter Morning (revised) Copy');
    // A copy is no link: the cloud deck still belongs to the updated local deck.
    expect(storedLinks()).toEqual({ c1: { localId: 'local-7', revision: 5 } });
    expect(consoleStore.getState().studioList).toHaveLength(2);
  });

  it.each([
    [
      'a media path outside the library',
      cloudContent('c1', 'Hostile', 1, {
        slides: [{ id: 's', elements: [{ id: 'e', kind: 'image', content: '/etc/passwd' }] }],
      }),
      '“Hostile” from the Dashboard points at a file outside the media library (/etc/passwd), so it was not saved.',
    ],
    [
      'no slide list',
      { id: 'c1', name: 'Hostile', revision: 1, slides: 'many' },
      '“Hostile” from the Dashboard has no id or slide list, so it was not saved.',
    ],
    ['a content that is no deck', 'just text', '“c1” from the Dashboard has no id or slide list, so it was not saved.'],
    [
      'nesting beyond the reader’s bound',
      cloudContent('c1', 'Hostile', 1, { theme: JSON.parse(`${'['.repeat(100)}${']'.repeat(100)}`) as JsonValue }),
      '“Hostile” from the Dashboard is nested too deeply to read, so it was not saved.',
    ],
  ])('refuses %s with a sentence and saves nothing', async (_case, content, sentence) => {
    library(() => pulled({ c1: content as JsonValue }, [{ id: 'c1', revision: 1 }]));
    const dialog = await openCloud();
    fireEvent.click(row('c1').getByRole('button', { name: /^Import / }));
    await settle();
    expect(within(dialog).getByRole('alert').textContent).toBe(sentence);
    expect(callsOf('save_studio_presentation')).toHaveLength(0);
    expect(window.localStorage.getItem(LINKS_KEY)).toBeNull();
  });

  it('a failed save is shown in the dialog and records no link', async () => {
    installFakeBackend({
      platform_sync_pull: pulled({ c1: cloudContent('c1', 'Easter', 1) }),
      save_studio_presentation: fail('database is locked'),
    });
    const dialog = await openCloud();
    fireEvent.click(row('c1').getByRole('button', { name: /^Import / }));
    await settle();
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'Could not save the Dashboard presentation: database is locked',
    );
    expect(window.localStorage.getItem(LINKS_KEY)).toBeNull();
    expect(row('c1').getByText('New')).toBeTruthy();
  });

  it('is worked from the keyboard: Tab reaches each deck action, Escape closes back to the Cloud button', async () => {
    library(() => pulled({ c1: cloudContent('c1', 'Easter', 1) }));
    await openCloud();
    const panel = screen.getByRole('dialog');
    const wanted = [
      'Import Easter as a new presentation',
      'Save Easter as another new presentation',
      'Refresh',
      'Full',
    ];
    const reached = new Set<string>();
    for (let step = 0; step < 12; step += 1) {
      fireEvent.keyDown(panel, { key: 'Tab' });
      const focused = document.activeElement as HTMLElement;
      expect(panel.contains(focused)).toBe(true);
      reached.add(focused.getAttribute('aria-label') ?? focused.textContent ?? '');
    }
    for (const name of wanted) expect(reached).toContain(name);
    fireEvent.keyDown(panel, { key: 'Escape' });
    expect(screen.queryByTestId('cloud-dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByTitle('Sync presentations from the Quorvane Dashboard'));
  });

  it('a deck not downloaded yet offers no action and says to refresh', async () => {
    library(() => pulled({}, [{ id: 'c9', name: 'Later', revision: 2 }]));
    await openCloud();
    expect(row('c9').getByText('Later')).toBeTruthy();
    expect(row('c9').getByText(/Choose Refresh to fetch it/)).toBeTruthy();
    expect(row('c9').queryAllByRole('button')).toHaveLength(0);
  });

  it('ignores a malformed link record: the deck is new and importing writes a sound record', async () => {
    const local = localDeck('local-7', 'Easter');
    window.localStorage.setItem(LINKS_KEY, '{"c1": {"localId": 7}');
    library(() => pulled({ c1: cloudContent('c1', 'Easter', 2) }), [local]);
    await openCloud([summaryOf(local)]);
    expect(row('c1').getByText('New')).toBeTruthy();
    fireEvent.click(row('c1').getByRole('button', { name: /^Import / }));
    await settle();
    const [saved] = savedDecks();
    expect(saved.id).not.toBe('local-7');
    expect(storedLinks()).toEqual({ c1: { localId: saved.id, revision: 2 } });
  });
});

describe('the stored cloud links', () => {
  it.each([
    ['absent', null, {}],
    ['not JSON', '{"c1":', {}],
    ['an array', '[{"localId":"a"}]', {}],
    ['an entry without a local id', '{"c1":{"revision":1},"c2":{"localId":"b","revision":null}}', { c2: 'b' }],
    [
      'a negative or fractional revision',
      '{"c1":{"localId":"a","revision":-1},"c2":{"localId":"b","revision":1.5}}',
      {},
    ],
    ['an empty local id', '{"c1":{"localId":"","revision":1}}', {}],
    ['a sound record', '{"c1":{"localId":"a","revision":4}}', { c1: 'a' }],
  ])('reads %s', (_case, text, expected) => {
    const links = parseLinks(text);
    expect(Object.fromEntries([...links].map(([cloudId, link]) => [cloudId, link.localId]))).toEqual(expected);
  });

  it('a link whose local deck is gone reads as new', async () => {
    window.localStorage.setItem(LINKS_KEY, JSON.stringify({ c1: { localId: 'deleted', revision: 2 } }));
    library(() => pulled({ c1: cloudContent('c1', 'Easter', 2) }));
    await openCloud();
    expect(row('c1').getByText('New')).toBeTruthy();
    expect(row('c1').getByRole('button', { name: /^Import / })).toBeTruthy();
  });
});
