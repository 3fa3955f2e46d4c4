// Starts a window: hands the console its workspaces, registers its listeners,
// hydrates its store when it is a hydrated window, and tells the shell the page
// listens. Runs once per page, before the first render, so no event finds the page deaf.
// The one place that joins the workspaces to the shell and the store: neither imports them.
import { viewForLabel } from '../lib/windowLabel';
import { announceReady } from '../store/backend';
import { consoleStore, installWorkspaceSlices } from '../store/consoleStore';
import { DEFAULT_HYDRATION, hydrateWindow, type Hydration, type HydrationOptions } from '../store/hydration';
import { audienceListeners, coreListeners } from '../store/listeners';
import { shellListeners } from '../shell/shellListeners';
import { installWorkspaces } from '../shell/workspaceTable';
import { WORKSPACES, workspaceListeners, workspaceSlices } from '../workspaces/registry';

// The store gets the workspaces' slices, and the shell their table, before any window code reads them.
installWorkspaceSlices(workspaceSlices());
installWorkspaces(WORKSPACES);

/** The listener table of the hydrated windows: the core rows, the shell's, then each workspace's. */
export const hydratedListeners = () => [...coreListeners, ...shellListeners, ...workspaceListeners()];

let current: Hydration | null = null;

export function bootWindow(label: string | null, options: HydrationOptions = DEFAULT_HYDRATION): Hydration {
  if (current) return current;
  const view = viewForLabel(label);
  if (view === 'placeholder') {
    // Placeholder windows keep nothing in their store and listen to nothing.
    consoleStore.getState().setLabel(label);
    current = { done: Promise.resolve(), background: Promise.resolve(), stop: () => {} };
  } else if (view === 'audience') {
    current = hydrateWindow(label, audienceListeners, { ...options, statusAttempts: 0 });
    consoleStore.getState().markInitialized(true);
  } else {
    current = hydrateWindow(label, hydratedListeners(), options);
  }
  announceReady();
  performance.mark('qv-listening');
  return current;
}

/** Ends the window's listeners (tests, between windows). */
export function stopWindow(): void {
  current?.stop();
  current = null;
}
