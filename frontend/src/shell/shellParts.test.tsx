import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { installFakeBackend } from '../test/fakeBackend';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { copyText, filterLogs } from './LogDrawer';
import { NavigationRail } from './NavigationRail';
import { installWorkspaces } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

function setWidth(width: number) {
  act(() => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    window.dispatchEvent(new Event('resize'));
  });
}

const rail = () => screen.getByRole('navigation', { name: 'Workspaces' });

describe('navigation rail', () => {
  it('follows the window width until the operator chooses, then keeps the choice', () => {
    installFakeBackend();
    setWidth(1300);
    render(
      <LocaleProvider>
        <NavigationRail />
      </LocaleProvider>,
    );
    expect(rail().className).not.toContain('is-collapsed');
    setWidth(1000);
    expect(rail().className).toContain('is-collapsed');
    setWidth(1300);
    expect(rail().className).not.toContain('is-collapsed');
    fireEvent.click(screen.getByRole('button', { name: 'Collapse navigation' }));
    expect(window.localStorage.getItem('pref_navCollapsed')).toBe('1');
    setWidth(1600);
    expect(rail().className).toContain('is-collapsed');
  });

  it('keeps the More list open while its workspace is active', () => {
    setWidth(1300);
    render(
      <LocaleProvider>
        <NavigationRail />
      </LocaleProvider>,
    );
    expect(screen.queryByRole('button', { name: /^Recordings/ })).toBeNull();
    act(() => consoleStore.getState().setActiveTab('recordings'));
    expect(screen.getByRole('button', { name: /^Recordings/ }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: /^Scripture/ }));
    expect(screen.queryByRole('button', { name: /^Recordings/ })).toBeNull();
  });

  it('choosing the plan closes the Live Tools dock', () => {
    setWidth(1300);
    render(
      <LocaleProvider>
        <NavigationRail />
      </LocaleProvider>,
    );
    act(() => seedConsoleStore({ bottomDeckOpen: true }));
    fireEvent.click(screen.getByRole('button', { name: /^Service Plan/ }));
    expect(consoleStore.getState()).toMatchObject({ activeTab: 'schedule', bottomDeckOpen: false });
  });
});

describe('log drawer', () => {
  const logs = [
    { level: 'error' as const, message: 'Disk full on recording', timestamp: 0 },
    { level: 'info' as const, message: 'recording started', timestamp: 0 },
    { level: 'warn' as const, message: 'slow network', timestamp: 0 },
  ];

  it.each([
    { text: 'RECORDING', level: 'all' as const, shown: ['Disk full on recording', 'recording started'] },
    { text: 'recording', level: 'info' as const, shown: ['recording started'] },
    { text: '', level: 'debug' as const, shown: [] },
  ])('filter "$text" at $level', ({ text, level, shown }) => {
    expect(filterLogs(logs, text, level).map((entry) => entry.message)).toEqual(shown);
  });

  it('copies time, upper-case level and message per line', () => {
    expect(copyText([logs[0]])).toMatch(/^\d\d:\d\d:\d\d \[ERROR\] Disk full on recording$/);
  });
});
