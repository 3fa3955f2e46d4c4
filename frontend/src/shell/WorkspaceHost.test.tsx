// The presentations workspace is read ahead once the console is idle, so the operator's
// first F4 does not wait for its code.
import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { resetConsoleStore, seedConsoleStore } from '../store/consoleStore';
import { installFakeBackend } from '../test/fakeBackend';
import { LocaleProvider } from '../ui/i18n/LocaleProvider';
import { prefetchWorkspaces, WorkspaceHost } from './WorkspaceHost';
import { installWorkspaces, workspaceById } from './workspaceTable';
import { WORKSPACES } from '../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it('reads the presentations workspace after start-up, not before, and draws it at once when it opens', async () => {
  const load = vi.spyOn(workspaceById('studio'), 'load');
  vi.useFakeTimers();
  // Stopped (the console closed) before its time: nothing is read.
  prefetchWorkspaces()();
  await vi.advanceTimersByTimeAsync(5000);
  expect(load).not.toHaveBeenCalled();

  prefetchWorkspaces();
  await vi.advanceTimersByTimeAsync(400);
  expect(load).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(2000);
  expect(load).toHaveBeenCalledTimes(1);
  vi.useRealTimers();
  await act(() => load.mock.results[0].value as Promise<unknown>);

  resetConsoleStore();
  installFakeBackend();
  seedConsoleStore({ activeTab: 'studio', studioList: [] });
  render(
    <LocaleProvider>
      <WorkspaceHost />
    </LocaleProvider>,
  );
  // Drawn in the same commit as the switch: no wait behind the Suspense boundary.
  expect(screen.getByTestId('studio-tab')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(1);
});
