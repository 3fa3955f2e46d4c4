import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bootWindow, stopWindow } from '../app/boot';
import { AppRoot } from '../app/AppRoot';
import type { DisplayItem } from '../store/backend';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { NO_STEPS, callsOf, deferred, fail, flush, installFakeBackend, type FakeAnswers } from '../test/fakeBackend';
import { presentationSnapshot, schedule, startupStatus, storedJson, verseOf } from '../test/records';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { assistantActions } from '../workspaces/assistant/assistantActions';
import { recorderActions } from '../workspaces/recordings/recorderActions';

afterEach(() => {
  stopWindow();
  vi.useRealTimers();
});

const verse = (n: number): DisplayItem => ({
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: n, text: `v${n}`, version: 'KJV' },
});

async function renderConsole(overrides: FakeAnswers = {}, { onboarding = false } = {}) {
  installFakeBackend({ clear_live: null, save_service: null, ...overrides });
  if (!onboarding) window.localStorage.setItem('quorvane_onboarding_v1', 'done');
  const hydration = bootWindow('main', { statusAttempts: 1, retryDelayMs: 0 });
  const view = render(
    <LocaleProvider>
      <AppRoot label="main" />
    </LocaleProvider>,
  );
  await act(() => hydration.done);
  return view;
}

const press = (key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  });

describe('Escape and dialogs', () => {
  it('Escape that closes the shortcut sheet leaves the live item on air', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ live: verse(1) }) });
    await press('?');
    expect(screen.getByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeTruthy();
    await press('Escape', {}, document.activeElement ?? document.body);
    await flush();
    expect(screen.queryByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeNull();
    expect(callsOf('clear_live')).toHaveLength(0);
    expect(consoleStore.getState().liveItem).toEqual(verse(1));
  });

  it('Escape pressed while focus sits outside an open dialog only closes the dialog', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ live: verse(1) }) });
    await press('?');
    // Focus strays behind the dialog (a click on the page body): the trap pulls it back in.
    const outside = screen.getByRole('button', { name: 'System logs' });
    act(() => outside.focus());
    expect(screen.getByRole('dialog', { name: 'Keyboard Shortcuts' }).contains(document.activeElement)).toBe(true);
    await press('Escape', {}, document.body);
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(callsOf('clear_live')).toHaveLength(0);
  });

  it('with no dialog open, Escape clears live', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ live: verse(1) }) });
    await press('Escape');
    await act(flush);
    expect(callsOf('clear_live')).toHaveLength(1);
    expect(consoleStore.getState().liveItem).toBeNull();
  });

  it('no live key runs while a dialog is open', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ staged: verse(2) }) });
    await press('?');
    await press('Enter', {}, document.body);
    await press('l', { ctrlKey: true }, document.body);
    await act(flush);
    expect(callsOf('take')).toHaveLength(0);
    expect(callsOf('clear_live')).toHaveLength(0);
  });

  it('a failed clear puts the service error up and keeps the item', async () => {
    await renderConsole({
      presentation_snapshot: presentationSnapshot({ live: verse(1) }),
      clear_live: fail('Output is busy.'),
    });
    await press('Escape');
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Clear failed: Output is busy.');
    expect(consoleStore.getState().liveItem).toEqual(verse(1));
  });
});

describe('keys in the console', () => {
  it('Enter typed in a text field does not go live', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ staged: verse(2) }) });
    await act(() => seedConsoleStore({ isLogOpen: true }));
    const field = screen.getByPlaceholderText('Filter logs...');
    act(() => field.focus());
    await press('Enter', {}, field);
    await act(flush);
    expect(callsOf('take')).toHaveLength(0);
  });

  it.each([
    { field: 'input', key: 'g', ctrlKey: true, command: 'take', runs: true },
    { field: 'input', key: 'l', ctrlKey: true, command: 'clear_live', runs: true },
    { field: 'input', key: 'b', ctrlKey: true, command: 'save_settings', runs: true },
    { field: 'input', key: 'Enter', ctrlKey: false, command: 'take', runs: false },
    { field: 'input', key: 'n', ctrlKey: false, command: 'stage_item', runs: false },
    // In a text area or rich text, Ctrl+B and Ctrl+L edit the text.
    { field: 'textarea', key: 'b', ctrlKey: true, command: 'save_settings', runs: false },
  ])(
    'from a focused $field, $key (Ctrl: $ctrlKey) reaches the console: $runs',
    async ({ field, key, ctrlKey, command, runs }) => {
      await renderConsole({
        presentation_snapshot: presentationSnapshot({ staged: verse(2), live: verse(1) }),
        save_settings: null,
        item_steps: { ...NO_STEPS, verseAfter: verseOf(verse(3)) },
      });
      const element = document.createElement(field);
      document.body.appendChild(element);
      act(() => element.focus());
      await press(key, { ctrlKey }, element);
      await act(flush);
      expect(callsOf(command).length > 0).toBe(runs);
      element.remove();
    },
  );

  it('a function key reaches the console from a one-line field', async () => {
    await renderConsole();
    const element = document.createElement('input');
    document.body.appendChild(element);
    act(() => element.focus());
    await press('F6', {}, element);
    expect(consoleStore.getState().activeTab).toBe('schedule');
    element.remove();
  });

  it('Enter inside the chapter view does not go live', async () => {
    await renderConsole({ presentation_snapshot: presentationSnapshot({ staged: verse(2) }) });
    const chapter = document.createElement('div');
    chapter.setAttribute('data-keyboard-scope', 'chapter');
    document.body.appendChild(chapter);
    await press('Enter', {}, chapter);
    await act(flush);
    expect(callsOf('take')).toHaveLength(0);
    await press('Enter');
    await act(flush);
    expect(callsOf('take')).toHaveLength(1);
    expect(consoleStore.getState().liveItem).toEqual(verse(2));
    chapter.remove();
  });

  it.each([
    { key: 'ArrowDown', active: null, sent: 0, activeAfter: 0 },
    { key: 'ArrowUp', active: null, sent: 2, activeAfter: 2 },
    { key: 'ArrowDown', active: 0, sent: 1, activeAfter: 1 },
    { key: 'ArrowDown', active: 2, sent: null, activeAfter: 2 },
    { key: 'ArrowUp', active: 0, sent: null, activeAfter: 0 },
  ])('$key from entry $active sends entry $sent', async ({ key, active, sent, activeAfter }) => {
    const items = [verse(1), verse(2), verse(3)].map((item, index) => ({ id: `e${index}`, item }));
    await renderConsole({ load_schedule: schedule({ items }) });
    act(() => seedConsoleStore({ activeScheduleIdx: active }));
    await press(key);
    await act(flush);
    const calls = callsOf('take');
    expect(calls.map((call) => call.args.item)).toEqual(sent === null ? [] : [items[sent].item]);
    expect(consoleStore.getState().activeScheduleIdx).toBe(activeAfter);
  });

  // The console is wrapped in what the workspaces' registry entries give; their records
  // reach what those providers opened, from any workspace.
  it.each([
    ['the assistant clears its transcript', () => assistantActions.run('assistantClear', 'button')],
    ['the recorder can start', async () => recorderActions.available('recordingStart')],
  ])('%s through the console it is mounted with', async (_name, run) => {
    await renderConsole();
    expect(await run()).toBe(true);
  });

  it('function keys open their workspaces and F8 the camera view', async () => {
    await renderConsole();
    await press('F6');
    expect(consoleStore.getState().activeTab).toBe('schedule');
    await press('F8');
    expect(consoleStore.getState()).toMatchObject({ activeTab: 'media', mediaFilter: 'camera' });
    await press('s', { ctrlKey: true });
    expect(consoleStore.getState().activeTab).toBe('settings');
  });

  it('Ctrl+B flips blackout at once and puts it back when the save fails', async () => {
    const save = deferred<null>();
    await renderConsole({ save_settings: () => save.promise });
    await press('b', { ctrlKey: true });
    expect(consoleStore.getState().settings.is_blanked).toBe(true);
    save.reject(new Error('Settings are read-only.'));
    await act(flush);
    expect(consoleStore.getState().settings.is_blanked).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Failed to save settings: Settings are read-only.');
  });

  it('K, R and M send media control to the audience windows', async () => {
    await renderConsole();
    await press('k');
    await press('R', { shiftKey: true });
    await press('m');
    await act(flush);
    expect(callsOf('plugin:event|emit').map((call) => (call.args.payload as { action: string }).action)).toEqual([
      'video-play-pause',
      'video-restart',
      'video-mute-toggle',
    ]);
  });
});

describe('start-up notices and recovery', () => {
  it("shows the back end's start-up issues and lets the operator dismiss them", async () => {
    await renderConsole({
      get_startup_status: startupStatus({
        issues: ['Bible database not found. Please download it in Settings.', 'Settings could not be read.'],
      }),
    });
    const banner = screen.getByTestId('setup-issues');
    expect(banner.textContent).toBe(
      'Setup Issues: Bible database not found. Please download it in Settings. | Settings could not be read.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss setup issues' }));
    expect(screen.queryByTestId('setup-issues')).toBeNull();
  });

  it('shows a plan that failed to load and refuses to save over it', async () => {
    await renderConsole({ load_schedule: fail('database disk image is malformed') });
    expect(screen.getByTestId('list-failed-schedule').textContent).toContain('database disk image is malformed');
    fireEvent.click(screen.getByRole('button', { name: 'Save service plan' }));
    await act(flush);
    expect(callsOf('save_service')).toHaveLength(0);
    expect(consoleStore.getState().backendError).toMatch(/^Save service failed: The service plan did not load/);
  });

  const record = {
    activeServiceId: 'default',
    scheduleEntries: [{ id: 'e1', item: verse(5) }],
    lastUpdate: 1_700_000_000_000,
  };

  it.each([
    { previous: 'a session that did not end cleanly', mark: '1', offered: true },
    { previous: 'a clean exit', mark: null, offered: false },
  ])('after $previous the recovery offer shown: $offered', async ({ mark, offered }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    if (mark) window.localStorage.setItem('quorvane_session_open', mark);
    await renderConsole({ load_recovery: storedJson(record) });
    await act(() => vi.advanceTimersByTimeAsync(1600));
    expect(screen.queryByRole('dialog', { name: 'Unsaved Session Found' }) !== null).toBe(offered);
    expect(callsOf('clear_recovery')).toHaveLength(offered ? 0 : 1);
  });

  it('a clean end of the page removes the mark and the record', async () => {
    await renderConsole();
    expect(window.localStorage.getItem('quorvane_session_open')).toBe('1');
    act(() => window.dispatchEvent(new Event('pagehide')));
    expect(window.localStorage.getItem('quorvane_session_open')).toBeNull();
    expect(callsOf('clear_recovery')).toHaveLength(1);
  });

  it('a successful plan save removes the recovery record', async () => {
    // The start-up check removes a clean session's record on its own after a delay; it runs
    // first here, so that a slow machine reaching it during the save is not counted as the save's.
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await renderConsole({ load_schedule: schedule({ items: [{ id: 'e1', item: verse(1) }] }) });
    await act(() => vi.advanceTimersByTimeAsync(1600));
    const before = callsOf('clear_recovery').length;
    fireEvent.click(screen.getByRole('button', { name: 'Save service plan' }));
    await act(flush);
    await act(flush);
    expect(callsOf('save_service')).toHaveLength(1);
    expect(callsOf('clear_recovery')).toHaveLength(before + 1);
  });

  it('restore puts the recovered plan in place; one entry says item', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    window.localStorage.setItem('quorvane_session_open', '1');
    await renderConsole({ load_recovery: storedJson(record) });
    await act(() => vi.advanceTimersByTimeAsync(1600));
    expect(screen.getByText(/^1 item from /)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restore Session' }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(consoleStore.getState().scheduleEntries).toEqual(record.scheduleEntries);
    expect(consoleStore.getState().toast).toBe('Session restored successfully');
    expect(callsOf('clear_recovery')).toHaveLength(1);
  });
});

describe('onboarding', () => {
  it('walks four steps and is not shown again', async () => {
    await renderConsole({}, { onboarding: true });
    expect(screen.getByRole('dialog', { name: 'Welcome to Quorvane' })).toBeTruthy();
    expect(screen.getByText('Getting started · 1/4')).toBeTruthy();
    for (let step = 0; step < 3; step++) fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Preparing' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(window.localStorage.getItem('quorvane_onboarding_v1')).toBe('done');
  });
});

describe('stacked dialogs', () => {
  it('a recovery offer opening under the onboarding waits for it, then takes the focus', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    window.localStorage.setItem('quorvane_session_open', '1');
    const record = { activeServiceId: 'default', scheduleEntries: [{ id: 'e1', item: verse(5) }], lastUpdate: 1 };
    await renderConsole({ load_recovery: storedJson(record) }, { onboarding: true });
    const onboarding = screen.getByRole('dialog', { name: 'Welcome to Quorvane' });
    await act(() => vi.advanceTimersByTimeAsync(1600));
    const recovery = screen.getByRole('dialog', { name: 'Unsaved Session Found' });
    expect(onboarding.contains(document.activeElement)).toBe(true);
    // Escape belongs to the front dialog: it skips the onboarding, the offer stays.
    await press('Escape', {}, document.body);
    expect(screen.queryByRole('dialog', { name: 'Welcome to Quorvane' })).toBeNull();
    expect(recovery.contains(document.activeElement)).toBe(true);
    expect(callsOf('clear_live')).toHaveLength(0);
  });
});

describe('lower-third keys and pages in the console', () => {
  it('the lyric pages advance on their own with the dock closed, and Ctrl+Space hides them', async () => {
    await renderConsole({ show_lower_third: null, hide_lower_third: null });
    vi.useFakeTimers();
    act(() =>
      seedConsoleStore({
        bottomDeckOpen: false,
        ltMode: 'lyrics',
        ltSongId: 'quick-lyrics',
        quickLyricsText: 'one\ntwo\nthree',
        ltLineIndex: 0,
        ltVisible: true,
        ltAutoAdvance: true,
        ltAutoSeconds: 2,
      }),
    );
    await act(async () => vi.advanceTimersByTime(2100));
    expect(consoleStore.getState().ltLineIndex).toBe(1);
    await press(' ', { ctrlKey: true });
    await act(async () => vi.advanceTimersByTime(0));
    expect(callsOf('hide_lower_third')).toHaveLength(1);
    expect(consoleStore.getState().ltVisible).toBe(false);
  });
});
