import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { bridge } from '../bridge';
import { createAppStore, connectStoreToBridge, StoreContext, type AppStore } from '../store';
import { AppRoot } from './AppRoot';

const stops: Array<() => void> = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

// A fresh store per test, fed by the page's bridge like the real page.
function renderWindow(label: string | null): { store: AppStore } {
  const store = createAppStore();
  stops.push(connectStoreToBridge(store, bridge));
  const wrap = (children: ReactNode) => <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
  render(wrap(<AppRoot label={label} />));
  return { store };
}

const deliver = (event: string, payload: unknown) => act(() => bridge.deliver(event, payload));

describe('AppRoot routing', () => {
  it.each([
    { label: 'main', text: 'Quorvane' },
    { label: 'output', text: 'output' },
    { label: 'overflow', text: 'overflow' },
    { label: 'capture', text: 'capture' },
    { label: 'stage', text: 'Stage' },
    { label: 'design', text: 'Design Hub' },
    { label: 'studio', text: 'Audio Studio' },
    { label: null, text: 'Preparing Quorvane…' },
  ])('window $label shows "$text"', ({ label, text }) => {
    renderWindow(label);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it.each([
    { label: 'design', badge: 'D' },
    { label: 'studio', badge: 'A' },
  ])('placeholder $label shows its badge and the unavailable sentence', ({ label, badge }) => {
    renderWindow(label);
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByText('This workspace is not available in this version of Quorvane.')).toBeTruthy();
  });

  it('shows the console log only in the main window', () => {
    renderWindow('output');
    expect(screen.queryByLabelText('System logs')).toBeNull();
  });
});

describe('console system log', () => {
  it('lists received entries newest first', () => {
    renderWindow('main');
    deliver('system-log', { level: 'info', message: 'first line', timestamp: 100 });
    deliver('system-log', { level: 'info', message: 'second line', timestamp: 101 });
    const items = within(screen.getByLabelText('System logs')).getAllByRole('listitem');
    expect(items.map((item) => item.querySelector('.log-message')?.textContent)).toEqual([
      'second line',
      'first line',
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps at most 500 entries in the store', () => {
    const { store } = renderWindow('main');
    act(() => {
      for (let index = 0; index < 520; index++) {
        bridge.deliver('system-log', { level: 'info', message: `line ${index}`, timestamp: index });
      }
    });
    const logs = store.getState().logs;
    expect(logs).toHaveLength(500);
    expect(logs[0].message).toBe('line 519');
    expect(screen.getAllByRole('listitem')).toHaveLength(500);
  });

  it.each([
    { name: 'warn with a message', payload: { level: 'warn', message: "emit 'x' failed: gone", timestamp: 1 }, shown: "emit 'x' failed: gone" },
    { name: 'error with a message', payload: { level: 'error', message: 'disk full', timestamp: 1 }, shown: 'disk full' },
    { name: 'warn without a message', payload: { level: 'warn', timestamp: 1 }, shown: 'Quorvane reported a service warning.' },
  ])('shows $name as a service warning', ({ payload, shown }) => {
    renderWindow('main');
    deliver('system-log', payload);
    expect(screen.getByRole('alert').textContent).toContain(shown);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss service error' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('ignores a payload that is no log entry', () => {
    const { store } = renderWindow('main');
    deliver('system-log', 'not an entry');
    expect(store.getState().logs).toEqual([]);
  });
});

describe('audience test pattern', () => {
  it('follows the last monitor-test event', () => {
    renderWindow('output');
    expect(screen.queryByTestId('test-pattern')).toBeNull();
    deliver('monitor-test', { active: true });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
    deliver('monitor-test', { active: true });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
    deliver('monitor-test', { active: false });
    expect(screen.queryByTestId('test-pattern')).toBeNull();
  });

  it('keeps the pattern when a payload carries no active flag', () => {
    renderWindow('overflow');
    deliver('monitor-test', { active: true });
    deliver('monitor-test', { active: 'no' });
    expect(screen.getByTestId('test-pattern')).toBeTruthy();
  });
});
