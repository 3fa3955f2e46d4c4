// A clock tick must re-render the clock and nothing else of the console.
import { act, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { AppRoot } from '../app/AppRoot';
import { bootWindow, stopWindow } from '../app/boot';
import { installFakeBackend } from '../test/fakeBackend';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';

const renders = vi.hoisted(() => new Map<string, number>());

// Each shell part is wrapped in a counter that renders the real component.
function counted<T extends Record<string, unknown>>(module: T, name: string): T {
  const Real = module[name] as (props: object) => unknown;
  const Counted = (props: object) => {
    renders.set(name, (renders.get(name) ?? 0) + 1);
    return Real(props);
  };
  return { ...module, [name]: Counted };
}

vi.mock('./TopBar', async (load) => counted(await load<typeof import('./TopBar')>(), 'TopBar'));
vi.mock('./Clock', async (load) => counted(await load<typeof import('./Clock')>(), 'Clock'));
vi.mock('./NavigationRail', async (load) => counted(await load<typeof import('./NavigationRail')>(), 'NavigationRail'));
vi.mock('../live/canvas/LiveCanvas', async (load) =>
  counted(await load<typeof import('../live/canvas/LiveCanvas')>(), 'LiveCanvas'),
);
vi.mock('./WorkspaceHost', async (load) => counted(await load<typeof import('./WorkspaceHost')>(), 'WorkspaceHost'));
vi.mock('./ConsoleShell', async (load) => counted(await load<typeof import('./ConsoleShell')>(), 'ConsoleShell'));

afterEach(() => {
  stopWindow();
  vi.useRealTimers();
});

it('a clock tick re-renders only the clock', async () => {
  vi.useFakeTimers();
  installFakeBackend();
  window.localStorage.setItem('quorvane_onboarding_v1', 'done');
  const hydration = bootWindow('main', { statusAttempts: 1, retryDelayMs: 0 });
  render(
    <LocaleProvider>
      <AppRoot label="main" />
    </LocaleProvider>,
  );
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
    await hydration.done;
    await vi.advanceTimersByTimeAsync(50);
  });
  const before = new Map(renders);
  expect(before.get('Clock')).toBeGreaterThan(0);
  for (let tick = 0; tick < 3; tick++) await act(() => vi.advanceTimersByTimeAsync(1000));
  const grew = [...renders].filter(([name, count]) => count !== before.get(name)).map(([name]) => name);
  expect(grew).toEqual(['Clock']);
  expect(renders.get('Clock')! - before.get('Clock')!).toBe(3);
});
