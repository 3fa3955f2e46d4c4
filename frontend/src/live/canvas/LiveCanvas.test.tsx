import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplayItem, OutputConfig } from '../../store/backend';
import { consoleStore, seedConsoleStore, resetConsoleStore, type ConsoleState } from '../../store/consoleStore';
import { DRAG_ITEM_TYPE } from '../../store/drag';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { callsOf, fail, flush, installFakeBackend, type FakeAnswers } from '../../test/fakeBackend';
import { outputConfig, outputState, verse } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { LiveCanvas, type LiveCanvasProps } from './LiveCanvas';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const john = (n: number): DisplayItem => ({ type: 'Verse', data: verse({ book: 'John', chapter: 3, verse: n }) });
const song = (song_id: string, slide_index: number): DisplayItem =>
  ({
    type: 'Song',
    data: {
      song_id,
      title: 'Amazing Grace',
      section_label: 'Verse',
      lines: ['Amazing grace'],
      slide_index,
      total_slides: 4,
    },
  }) as unknown as DisplayItem;

const LOBBY = { id: 'aux-1', label: 'Lobby', primary: false };
const PRIMARY = { id: 'primary', label: 'Primary', primary: true };
const OUTPUTS: OutputConfig[] = [
  outputConfig({
    id: 'output',
    window_label: 'output',
    program_bus: 'primary',
    visible: false,
    monitor_name: 'HDMI-1',
  }),
  outputConfig({ id: 'lobby', window_label: 'overflow', program_bus: 'aux-1', visible: false }),
];
const MONITORS = [
  { name: 'eDP-1', primary: true, width: 1920, height: 1080 },
  { name: 'HDMI-1', primary: false, width: 1280, height: 720 },
];

function actions(): LiveCanvasProps {
  return {
    goLive: vi.fn(),
    clearStaged: vi.fn(),
    clearLive: vi.fn(async () => {}),
    updateSettings: vi.fn(),
    stageItem: vi.fn(),
    onAddToSchedule: vi.fn(),
    onApplyScene: vi.fn(),
    onRemoveFromSchedule: vi.fn(),
  };
}

beforeEach(() => {
  resetConsoleStore();
  vi.stubGlobal('fetch', () => new Promise(() => {}));
});
afterEach(() => vi.unstubAllGlobals());

async function mount(answers: FakeAnswers = {}, props: LiveCanvasProps = actions()) {
  installFakeBackend({
    outputs_monitors: MONITORS,
    outputs_set_visible: null,
    outputs_update: null,
    toggle_output_window: null,
    ...answers,
  });
  render(
    <LocaleProvider>
      <LiveCanvas {...props} />
    </LocaleProvider>,
  );
  await act(flush);
  return props;
}

const set = (state: Partial<ConsoleState>) => act(() => seedConsoleStore(state));
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const target = () => screen.getByRole('combobox', { name: 'Presentation output target' }) as HTMLSelectElement;

describe('live canvas titles', () => {
  // The take button and the on-air line are read beside the plan's own (translated) labels.
  it.each([
    ['en', 'Song: Amazing Grace (Verse)'],
    ['es', 'Canción: Amazing Grace (Verse)'],
  ])('in %s, name the staged and the live song page in the operator’s words', async (locale, label) => {
    window.localStorage.setItem('pref_locale', locale);
    await mount();
    window.localStorage.removeItem('pref_locale');
    set({ stagedItem: song('g', 1), liveItem: song('g', 0) });
    expect(screen.getByTestId('stage-label').textContent).toBe(label);
    expect(screen.getByTestId('live-label').textContent).toBe(label);
  });
});

describe('live canvas target', () => {
  it('works on the primary output when there are no independent buses', async () => {
    await mount();
    expect([...target().options].map((option) => [option.value, option.text])).toEqual([['primary', 'Primary']]);
    expect(button('Logo')).toBeTruthy();
    expect(button('Blackout')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open output' })).toBeNull();
    expect(screen.getByText('Audience output')).toBeTruthy();
  });

  it('on an independent bus shows Open output, the bus label and that bus’s items', async () => {
    await mount();
    set({
      outputBuses: [PRIMARY, LOBBY],
      outputs: OUTPUTS,
      stagedItem: john(16),
      outputBusItems: { 'aux-1': { stagedItem: john(1), liveItem: john(2) } },
    });
    fireEvent.change(target(), { target: { value: 'aux-1' } });
    expect(consoleStore.getState().selectedOutputBusId).toBe('aux-1');
    expect(screen.queryByRole('button', { name: 'Logo' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Blackout' })).toBeNull();
    expect(screen.getByText('Lobby output')).toBeTruthy();
    expect(screen.getByTestId('stage-label').textContent).toBe('John 3:1');
    expect(screen.getByTestId('live-label').textContent).toBe('John 3:2');
    fireEvent.click(button('Open output'));
    await act(flush);
    expect(callsOf('outputs_set_visible').map((call) => call.args)).toEqual([{ id: 'lobby', visible: true }]);
  });

  it.each([
    ['a lower third on the primary keeps Clear enabled', 'primary', null, false],
    ['another bus without an item on air disables Clear', 'aux-1', null, true],
    ['another bus with an item on air enables Clear', 'aux-1', john(2), false],
  ])('%s', async (_name, busId, busLive, disabled) => {
    await mount();
    set({
      outputBuses: [PRIMARY, LOBBY],
      selectedOutputBusId: busId,
      ltVisible: true,
      currentLowerThird: { data: { kind: 'Nameplate', data: { name: 'Pastor' } } },
      outputBusItems: { 'aux-1': { stagedItem: null, liveItem: busLive } },
    });
    expect((button('Clear') as HTMLButtonElement).disabled).toBe(disabled);
  });
});

describe('live canvas output window', () => {
  it('warns while an item is on air and the projector is hidden, until the store reports it visible', async () => {
    await mount();
    set({ outputs: OUTPUTS, liveItem: john(16) });
    const warning = screen.getByRole('status');
    expect(warning.textContent).toContain('Output window off');
    fireEvent.click(within(warning).getByRole('button', { name: 'Open' }));
    await act(flush);
    expect(callsOf('toggle_output_window')).toHaveLength(1);
    set({ outputStates: { output: outputState({ id: 'output', visible: true }) } });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['Auto stores the target without a monitor', '', undefined],
    ['a monitor is stored by its name', 'eDP-1', 'eDP-1'],
  ])('%s', async (_name, choice, stored) => {
    await mount();
    set({ outputs: OUTPUTS, outputStates: { output: outputState({ id: 'output', visible: true }) } });
    const screenSelect = screen.getByRole('combobox', { name: 'Output monitor assignment' }) as HTMLSelectElement;
    expect([...screenSelect.options].map((option) => option.text)).toEqual([
      'Auto',
      'eDP-1 · 1920×1080 (Primary)',
      'HDMI-1 · 1280×720',
    ]);
    fireEvent.change(screenSelect, { target: { value: choice } });
    await act(flush);
    const configs = callsOf('outputs_update')[0].args.configs as OutputConfig[];
    expect(configs[0].monitor_name).toBe(stored);
    expect('monitor_name' in configs[0]).toBe(stored !== undefined);
    expect(configs[1]).toEqual(OUTPUTS[1]);
    // A visible window moves to its monitor at once.
    expect(callsOf('outputs_set_visible').map((call) => call.args)).toEqual([{ id: 'output', visible: true }]);
  });

  it.each([
    ['listing monitors', { outputs_monitors: fail('No display.') }, null, 'Could not list monitors: No display.'],
    ['opening the projector', { toggle_output_window: fail('Busy.') }, 'Open', 'Output window: Busy.'],
    ['assigning a monitor', { outputs_update: fail('Disk full.') }, 'screen', 'Monitor assignment: Disk full.'],
  ])('a failure %s reaches the operator', async (_name, answers, control, sentence) => {
    await mount(answers);
    set({ outputs: OUTPUTS, liveItem: john(16) });
    if (control === 'Open') fireEvent.click(button('Open'));
    if (control === 'screen') {
      fireEvent.change(screen.getByRole('combobox', { name: 'Output monitor assignment' }), {
        target: { value: 'eDP-1' },
      });
    }
    await act(flush);
    expect(consoleStore.getState().backendError).toBe(sentence);
    expect(consoleStore.getState().busyActions).toEqual([]);
  });
});

describe('live canvas controls', () => {
  it('takes the staged item live, and asks first to stage something when nothing is', async () => {
    const props = await mount();
    const take = () => screen.getByRole('button', { name: /Take live/ }) as HTMLButtonElement;
    expect([take().disabled, take().title]).toEqual([true, 'Stage content in the preview first']);
    expect(screen.getByTestId('stage-label').textContent).toBe('Stage content first');
    set({ stagedItem: john(16) });
    expect([take().disabled, take().title]).toEqual([false, 'Take John 3:16 live (Enter)']);
    fireEvent.click(take());
    expect(props.goLive).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Logo', { background_logo_text: 'Welcome' }, { show_background_logo: true }],
    ['Hide logo', { background_logo_text: 'Welcome', show_background_logo: true }, { show_background_logo: false }],
    ['Blackout', {}, { is_blanked: true }],
    ['Restore', { is_blanked: true }, { is_blanked: false }],
  ])('%s flips its setting', async (label, before, after) => {
    const props = await mount();
    set({ settings: { ...DEFAULT_SETTINGS, ...before } });
    fireEvent.click(button(label));
    expect(props.updateSettings).toHaveBeenCalledWith({ ...DEFAULT_SETTINGS, ...before, ...after });
  });

  it('Enter on a focused control works that control and is kept from the console’s take', async () => {
    const props = await mount();
    set({ stagedItem: john(16) });
    const blackout = button('Blackout');
    blackout.focus();
    // fireEvent answers false when the press was marked handled.
    expect(fireEvent.keyDown(blackout, { key: 'Enter' })).toBe(false);
    expect(props.updateSettings).toHaveBeenCalledTimes(1);
    expect(props.goLive).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(target(), { key: 'Enter' })).toBe(false);
    expect(fireEvent.keyDown(target(), { key: 'k' })).toBe(true);
  });

  it('offers no logo before one is set', async () => {
    await mount();
    const logo = button('Logo') as HTMLButtonElement;
    expect([logo.disabled, logo.title]).toEqual([true, 'Set a media item as Logo in the Media library first']);
  });

  it('clears the program after the confirmation names what goes', async () => {
    const props = await mount();
    set({ liveItem: john(16) });
    fireEvent.click(button('Clear'));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('This removes John 3:16 and the live lower third');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Clear program' })));
    expect(props.clearLive).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('clears the preview from its monitor, only while something is staged', async () => {
    const props = await mount();
    const clearPreview = () => button('Clear preview') as HTMLButtonElement;
    expect(clearPreview().disabled).toBe(true);
    set({ stagedItem: john(16) });
    fireEvent.click(clearPreview());
    expect(props.clearStaged).toHaveBeenCalledTimes(1);
  });

  it('shows the safe-area guides on both monitors while Guides is on', async () => {
    await mount();
    const guides = button('Guides');
    expect(screen.queryAllByTestId('safe-area-guides')).toHaveLength(0);
    fireEvent.click(guides);
    expect(guides.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getAllByTestId('safe-area-guides')).toHaveLength(2);
  });
});

describe('up next', () => {
  const plan = [
    { id: 'e1', item: song('s1', 2) },
    { id: 'e2', item: john(3) },
    { id: 'e3', item: john(4), scene_id: 'scene-1' },
  ];

  it('says what to do when the plan is empty', async () => {
    await mount();
    expect(screen.getByText(/No items in this service\. Drop Bible verses/)).toBeTruthy();
  });

  it('marks another page of the staged song as staged, stages and applies by key, removes without staging', async () => {
    const props = await mount();
    set({ scheduleEntries: plan, stagedItem: song('s1', 0) });
    const list = screen.getByTestId('up-next');
    const rows = within(list).getAllByRole('button', { name: /Stage|Apply/ });
    expect(rows.map((row) => row.title)).toEqual(['Stage Amazing Grace', 'Stage John 3:3', 'Apply John 3:4']);
    expect(rows[0].textContent).toContain('Staged');
    expect(rows[0].textContent).toContain('Song · 4 pages');
    fireEvent.keyDown(rows[1], { key: 'Enter' });
    fireEvent.keyDown(rows[2], { key: ' ' });
    expect(props.stageItem).toHaveBeenCalledWith(john(3));
    expect(props.onApplyScene).toHaveBeenCalledWith('scene-1');
    fireEvent.click(within(list).getByRole('button', { name: 'Remove John 3:3 from the service plan' }));
    expect(props.onRemoveFromSchedule).toHaveBeenCalledWith('e2');
    expect(props.stageItem).toHaveBeenCalledTimes(1);
  });

  it('stages a scene entry when no apply action is given', async () => {
    const props = { ...actions(), onApplyScene: undefined };
    await mount({}, props);
    set({ scheduleEntries: plan });
    fireEvent.click(screen.getByTitle('Apply John 3:4'));
    expect(props.stageItem).toHaveBeenCalledWith(john(4));
  });

  it.each([
    ['an item carrying the console’s drag data is added', { [DRAG_ITEM_TYPE]: JSON.stringify(john(7)) }, true],
    ['plain text does nothing', { 'text/plain': 'John 3:7' }, false],
    ['a broken item does nothing', { [DRAG_ITEM_TYPE]: '{"type":"Verse"' }, false],
  ])('a drop: %s', async (_name, data, added) => {
    const props = await mount();
    const list = screen.getByTestId('up-next');
    const dataTransfer = {
      types: Object.keys(data),
      getData: (type: string) => (data as Record<string, string>)[type] ?? '',
      dropEffect: 'none',
    };
    fireEvent.dragOver(list, { dataTransfer });
    expect(list.className.includes('is-dropping')).toBe(DRAG_ITEM_TYPE in data);
    fireEvent.drop(list, { dataTransfer });
    expect(props.onAddToSchedule).toHaveBeenCalledTimes(added ? 1 : 0);
    expect(list.className.includes('is-dropping')).toBe(false);
  });
});

describe('live canvas slide progress', () => {
  afterEach(() => window.localStorage.removeItem('pref_locale'));

  it.each([
    ['en', 'Slide 3/5'],
    ['es', 'Diapositiva 3/5'],
  ])('reads the position of a live slide in its deck in the window language (%s)', async (locale, caption) => {
    window.localStorage.setItem('pref_locale', locale);
    await mount();
    set({
      liveItem: {
        type: 'CustomSlide',
        data: { presentation_id: 'deck-1', presentation_name: 'Harvest', slide_index: 2, slide_count: 5 },
      } as unknown as DisplayItem,
    });
    expect(screen.getByTestId('live-progress').textContent).toBe(caption);
  });
});
