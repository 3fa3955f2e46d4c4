import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { bridge } from '../bridge';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { installFakeBackend } from '../test/fakeBackend';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { AppRoot } from './AppRoot';
import { bootWindow, stopWindow } from './boot';

afterEach(() => stopWindow());

// One window as the page starts it: listeners and hydration first, then the root.
async function renderWindow(label: string | null) {
  installFakeBackend();
  window.localStorage.setItem('quorvane_onboarding_v1', 'done');
  const hydration = bootWindow(label, { statusAttempts: 1, retryDelayMs: 0 });
  render(
    <LocaleProvider>
      <AppRoot label={label} />
    </LocaleProvider>,
  );
  await act(() => hydration.done);
  return { store: consoleStore };
}

const deliver = (event: string, payload: unknown) => act(() => bridge.deliver(event, payload));
const openLogs = () => act(() => seedConsoleStore({ isLogOpen: true }));

describe('AppRoot routing', () => {
  it.each([
    { label: 'main', text: 'Quorvane' },
    { label: 'output', text: 'Waiting for projection...' },
    { label: 'overflow', text: 'Waiting for projection...' },
    { label: 'capture', text: 'Waiting for projection...' },
    { label: 'stage', text: 'Stage Display' },
    { label: 'design', text: 'Design Hub' },
    { label: 'studio', text: 'Audio Studio' },
    { label: null, text: 'Preparing Quorvane…' },
  ])('window $label shows "$text"', async ({ label, text }) => {
    await renderWindow(label);
    expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });

  it.each([
    { label: 'design', badge: 'D' },
    { label: 'studio', badge: 'A' },
  ])('placeholder $label shows its badge and the unavailable sentence', async ({ label, badge }) => {
    await renderWindow(label);
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByText('This workspace is not available in this version of Quorvane.')).toBeTruthy();
  });

  it('shows the console log only in the main window', async () => {
    await renderWindow('output');
    await openLogs();
    expect(screen.queryByLabelText('System Logs')).toBeNull();
  });
});

describe('console system log', () => {
  it('lists received entries newest first', async () => {
    await renderWindow('main');
    await openLogs();
    deliver('system-log', { level: 'info', message: 'first line', timestamp: 100 });
    deliver('system-log', { level: 'info', message: 'second line', timestamp: 101 });
    const items = within(screen.getByLabelText('System Logs')).getAllByRole('listitem');
    expect(items.map((item) => item.querySelector('.log-message')?.textContent)).toEqual(['second line', 'first line']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps at most 500 entries in the store', async () => {
    const { store } = await renderWindow('main');
    await openLogs();
    act(() => {
      for (let index = 0; index < 520; index++) {
        bridge.deliver('system-log', { level: 'info', message: `line ${index}`, timestamp: index });
      }
    });
    const logs = store.getState().logs;
    expect(logs).toHaveLength(500);
    expect(logs[0].message).toBe('line 519');
    expect(within(screen.getByLabelText('System Logs')).getAllByRole('listitem')).toHaveLength(500);
  });

  it.each([
    {
      name: 'warn with a message',
      payload: { level: 'warn', message: "emit 'x' failed: gone", timestamp: 1 },
      shown: "emit 'x' failed: gone",
    },
    {
      name: 'error with a message',
      payload: { level: 'error', message: 'disk full', timestamp: 1 },
      shown: 'disk full',
    },
    {
      name: 'warn without a message',
      payload: { level: 'warn', timestamp: 1 },
      shown: 'Quorvane reported a service warning.',
    },
  ])('shows $name as a service warning', async ({ payload, shown }) => {
    await renderWindow('main');
    deliver('system-log', payload);
    expect(screen.getByRole('alert').textContent).toContain(shown);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss service error' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ignores a payload that is no log entry', async () => {
    const { store } = await renderWindow('main');
    deliver('system-log', 'not an entry');
    expect(store.getState().logs).toEqual([]);
  });
});

describe('audience test pattern', () => {
  it('follows the last monitor-test event', async () => {
    await renderWindow('output');
    expect(screen.queryByTestId('test-pattern')).toBeNull();
    deliver('monitor-test', { active: true });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
    deliver('monitor-test', { active: true });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
    deliver('monitor-test', { active: false });
    expect(screen.queryByTestId('test-pattern')).toBeNull();
  });

  it('keeps the pattern when a payload carries no active flag', async () => {
    await renderWindow('overflow');
    deliver('monitor-test', { active: true });
    deliver('monitor-test', { active: 'no' });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
  });
});
