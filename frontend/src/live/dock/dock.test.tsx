import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AppRoot } from '../../app/AppRoot';
import { bootWindow, stopWindow } from '../../app/boot';
import type { DisplayItem, PropItem } from '../../store/backend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend, type FakeAnswers } from '../../test/fakeBackend';
import { presentationSnapshot } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { translate } from '../../ui/i18n/translate';
import { clampDockHeight, dockChips, draggedDockHeight, storedDockHeight, type ChipState } from './dockLayout';
import { newClockProp, newImageProp } from './propEdits';

afterEach(() => stopWindow());

const t = (key: Parameters<typeof translate>[1], values?: Record<string, string | number>) =>
  translate('en', key, values);

const verse: DisplayItem = {
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: 16, text: 'For God so loved', version: 'KJV' },
};

describe('dock height', () => {
  it.each([
    { name: 'a height inside the range stays', height: 300, inner: 1000, shown: 300 },
    { name: 'never below 180', height: 120, inner: 1000, shown: 180 },
    { name: 'never above 55% of the window', height: 900, inner: 1000, shown: 550 },
    { name: 'the floor wins in a very low window', height: 300, inner: 200, shown: 180 },
  ])('$name', ({ height, inner, shown }) => {
    expect(clampDockHeight(height, inner)).toBe(shown);
  });

  it.each([
    { name: 'dragging up by 100 makes it taller', start: 280, from: 700, to: 600, height: 380 },
    { name: 'dragging down by 50 makes it lower', start: 280, from: 700, to: 750, height: 230 },
    { name: 'dragging far down stops at 180', start: 280, from: 700, to: 1000, height: 180 },
    { name: 'dragging far up stops at 55%', start: 280, from: 700, to: 0, height: 594 },
  ])('$name', ({ start, from, to, height }) => {
    expect(draggedDockHeight(start, from, to, 1080)).toBe(height);
  });

  it.each([
    { stored: null, height: 280 },
    { stored: '', height: 280 },
    { stored: 'tall', height: 280 },
    { stored: '-40', height: 280 },
    { stored: '344', height: 344 },
  ])('the stored value $stored starts the dock at $height', ({ stored, height }) => {
    expect(storedDockHeight(stored)).toBe(height);
  });
});

describe('status chips', () => {
  const base: ChipState = {
    liveItem: null,
    ltVisible: false,
    timerRunning: false,
    propItems: [],
    availableCameras: [{ deviceId: 'cam-1', label: 'Front camera' }],
    selectedCameraId: null,
    scenes: [],
  };
  const chip = (state: Partial<ChipState>, id: string) =>
    dockChips({ ...base, ...state }, t).find((found) => found.id === id);
  const props = (count: number): PropItem[] => Array.from({ length: count }, (_, index) => newClockProp(`p${index}`));

  it.each([
    { count: 0, label: '0 props', tone: 'neutral' },
    { count: 1, label: '1 prop', tone: 'stage' },
    { count: 2, label: '2 props', tone: 'stage' },
  ])('$count props read "$label"', ({ count, label, tone }) => {
    expect(chip({ propItems: props(count) }, 'props')).toMatchObject({ label, tone });
  });

  it.each([
    { count: 0, label: '0 scenes', tone: 'neutral' },
    { count: 1, label: '1 scene', tone: 'success' },
    { count: 3, label: '3 scenes', tone: 'success' },
  ])('$count scenes read "$label"', ({ count, label, tone }) => {
    const scenes = Array.from({ length: count }, () => ({}) as ChipState['scenes'][number]);
    expect(chip({ scenes }, 'scenes')).toMatchObject({ label, tone });
  });

  it.each([
    { name: 'a local camera by its label', selected: 'cam-1', label: 'Camera: Front camera', tone: 'stage' },
    { name: 'a phone camera as selected', selected: 'phone-7', label: 'Camera: selected', tone: 'stage' },
    { name: 'no selection', selected: null, label: 'No camera', tone: 'neutral' },
  ])('the camera chip names $name', ({ selected, label, tone }) => {
    expect(chip({ selectedCameraId: selected }, 'camera')).toMatchObject({ label, tone });
  });

  it.each([
    { name: 'nothing live', state: {}, id: 'program', label: 'Nothing live', pulsing: false },
    { name: 'a verse live', state: { liveItem: verse }, id: 'program', label: 'John 3:16', pulsing: true },
    {
      name: 'lower third shown',
      state: { ltVisible: true },
      id: 'lower-third',
      label: 'Lower Third on',
      pulsing: true,
    },
    { name: 'timer running', state: { timerRunning: true }, id: 'timer', label: 'Timer running', pulsing: true },
  ])('$name', ({ state, id, label, pulsing }) => {
    expect(chip(state, id)).toMatchObject({ label, pulsing });
  });
});

async function renderConsole(overrides: FakeAnswers = {}) {
  installFakeBackend({ set_props: null, clear_live: null, get_chapter: [], ...overrides });
  window.localStorage.setItem('quorvane_onboarding_v1', 'done');
  const hydration = bootWindow('main', { statusAttempts: 1, retryDelayMs: 0 });
  render(
    <LocaleProvider>
      <AppRoot label="main" />
    </LocaleProvider>,
  );
  await act(() => hydration.done);
}

const press = (
  key: string,
  init: KeyboardEventInit = {},
  target: EventTarget = document.activeElement ?? document.body,
) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });

const dock = () => screen.getByRole('region', { name: 'Live Tools' });

describe('the dock in the console', () => {
  it('Ctrl+T opens it on the open tab with the focus there; arrows change tabs without touching the program', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ live: verse }) });
    await press('t', { ctrlKey: true }, document.body);
    const lowerThird = within(dock()).getByRole('tab', { name: 'Lower Third' });
    expect(document.activeElement).toBe(lowerThird);
    fireEvent.keyDown(lowerThird, { key: 'ArrowRight' });
    const timers = within(dock()).getByRole('tab', { name: 'Timers' });
    expect(timers.getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(timers);
    expect(within(dock()).getByTestId('timers-panel')).toBeTruthy();
    await flush();
    expect(callsOf('take')).toHaveLength(0);
  });

  it.each([
    { tab: 'Lower Third', id: 'live-lt' },
    { tab: 'Timers', id: 'timer' },
    { tab: 'Props', id: 'props' },
    { tab: 'Camera', id: 'camera' },
    { tab: 'Scenes', id: 'scenes' },
  ])('the $tab tab opens its own tool', async ({ tab, id }) => {
    await renderConsole();
    act(() => seedConsoleStore({ bottomDeckOpen: true }));
    fireEvent.click(within(dock()).getByRole('tab', { name: tab }));
    expect(consoleStore.getState().bottomDeckMode).toBe(id);
    const panel = within(dock()).getByRole('tabpanel', { name: tab });
    expect(panel.getAttribute('data-panel')).toBe(id);
    expect(panel.textContent).not.toBe('');
  });

  it('keeps the open tab after closing and reopening', async () => {
    await renderConsole();
    act(() => seedConsoleStore({ bottomDeckOpen: true, bottomDeckMode: 'props' }));
    fireEvent.click(within(dock()).getByRole('button', { name: 'Close Live Tools' }));
    expect(screen.queryByRole('region', { name: 'Live Tools' })).toBeNull();
    act(() => seedConsoleStore({ bottomDeckOpen: true }));
    expect(within(dock()).getByRole('tab', { name: 'Props' }).getAttribute('aria-selected')).toBe('true');
  });

  it('dragging the top edge resizes it and stores the height', async () => {
    window.localStorage.setItem('pref_bottomDeckH', '300');
    await renderConsole();
    act(() => seedConsoleStore({ bottomDeckOpen: true }));
    const handle = within(dock()).getByRole('separator', { name: 'Resize Live Tools' });
    // The test window has no PointerEvent: mouse events under the pointer names carry clientY.
    const pointer = (type: string, clientY: number) =>
      act(() => {
        handle.dispatchEvent(new MouseEvent(type, { clientY, bubbles: true }));
      });
    pointer('pointerdown', 600);
    pointer('pointermove', 560);
    pointer('pointerup', 560);
    expect(dock().style.height).toBe('340px');
    expect(window.localStorage.getItem('pref_bottomDeckH')).toBe('340');
    fireEvent.keyDown(handle, { key: 'ArrowDown' });
    expect(window.localStorage.getItem('pref_bottomDeckH')).toBe('324');
  });

  it('start timer goes live with its start and then reads "Timer running"', async () => {
    await renderConsole();
    act(() => seedConsoleStore({ bottomDeckOpen: true, bottomDeckMode: 'timer' }));
    fireEvent.click(within(dock()).getByRole('button', { name: 'Start Timer' }));
    await act(flush);
    const sent = callsOf('take')[0]?.args.item as DisplayItem;
    expect(sent).toMatchObject({ type: 'Timer', data: { timer_type: 'countdown', duration_secs: 300 } });
    expect(within(dock()).getByRole('status').textContent).toContain('Timer running');
    expect(within(dock()).getByRole('button', { name: 'Stop Timer' })).toBeTruthy();
  });

  it('a refused start never reads "Timer running"', async () => {
    await renderConsole({ take: fail('No output is open.') });
    act(() => seedConsoleStore({ bottomDeckOpen: true, bottomDeckMode: 'timer' }));
    fireEvent.click(within(dock()).getByRole('button', { name: 'Start Timer' }));
    await act(flush);
    expect(within(dock()).getByRole('status').textContent).toContain('Timer stopped');
    expect(consoleStore.getState().backendError).toBe('Failed to send live: No output is open.');
  });
});

describe('the props panel', () => {
  async function openProps(props: PropItem[]) {
    await renderConsole({ get_props: props, presentation_snapshot: presentationSnapshot({ props }) });
    act(() => seedConsoleStore({ bottomDeckOpen: true, bottomDeckMode: 'props', propItems: props }));
  }

  it('empty, it says what to do next', async () => {
    await openProps([]);
    expect(within(dock()).getByText('No props. Add an image logo or clock overlay above.')).toBeTruthy();
    expect(within(dock()).queryByRole('button', { name: 'Clear All' })).toBeNull();
  });

  it('a new clock is appended and stored whole', async () => {
    const logo = newImageProp('logo', 'logo.png');
    await openProps([logo]);
    fireEvent.click(within(dock()).getByRole('button', { name: 'Clock' }));
    await act(flush);
    const stored = callsOf('set_props')[0]?.args.props as PropItem[];
    expect(stored).toHaveLength(2);
    expect(stored[0]).toEqual(logo);
    expect(stored[1]).toMatchObject({ kind: 'clock', text: 'HH:mm:ss', color: '#ffffff', x: 35, y: 2, w: 30, h: 10 });
  });

  it('a position preset and the visibility toggle change only that prop', async () => {
    await openProps([newImageProp('logo', 'logos/church.png')]);
    fireEvent.click(within(dock()).getByRole('button', { name: 'BR' }));
    await act(flush);
    expect(callsOf('set_props')[0]?.args.props).toMatchObject([{ id: 'logo', x: 79, y: 83 }]);
    fireEvent.click(within(dock()).getByRole('button', { name: 'Hide church.png' }));
    await act(flush);
    expect(callsOf('set_props')[1]?.args.props).toMatchObject([{ id: 'logo', visible: false, x: 79, y: 83 }]);
    expect(within(dock()).queryByTestId('props-preview')).toBeNull();
  });

  it.each([
    { name: 'confirming empties the list', button: 'Remove All', sent: [[]] },
    { name: 'cancelling changes nothing', button: 'Cancel', sent: [] },
  ])('Clear All: $name', async ({ button, sent }) => {
    await openProps([newClockProp('c')]);
    fireEvent.click(within(dock()).getByRole('button', { name: 'Clear All' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Remove all props?' });
    fireEvent.click(within(dialog).getByRole('button', { name: button }));
    await act(flush);
    expect(callsOf('set_props').map((call) => call.args.props)).toEqual(sent);
  });

  it('arrow keys on the opacity slider stay with it and never send a plan entry live', async () => {
    await openProps([newClockProp('c')]);
    act(() => seedConsoleStore({ scheduleEntries: [{ id: 'e1', item: verse }] }));
    const slider = within(dock()).getByRole('slider');
    act(() => slider.focus());
    for (const key of ['ArrowDown', 'ArrowRight', 'End']) fireEvent.keyDown(slider, { key });
    await act(flush);
    expect(callsOf('take')).toHaveLength(0);
  });

  it('a refused change brings the previous list back on screen', async () => {
    await openProps([newClockProp('c')]);
    installFakeBackend({ set_props: fail('The props list could not be stored.') });
    fireEvent.click(within(dock()).getByRole('button', { name: 'Remove HH:mm:ss' }));
    await act(flush);
    expect(within(dock()).getByRole('button', { name: 'Remove HH:mm:ss' })).toBeTruthy();
    expect(consoleStore.getState().backendError).toBe('Failed to update props: The props list could not be stored.');
  });
});
