// Runs before every test file: unmounts what a test rendered, clears the test
// transport and puts the window's store and the app's module-held caches back to
// their initial state. Most test files share one process and one window (see
// vite.config.ts), so every case must start as a window just opened.
import { cleanup, configure } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import { bridge, testTransport } from '../bridge';
import { resetCameraRegistry } from '../live/camera/registry';
import { forgetWorkspaceModules } from '../shell/WorkspaceHost';
import { resetLiveActions } from '../shell/liveActions';
import { installWorkspaceSlices, resetConsoleStore } from '../store/consoleStore';
import { forgetNextVerse } from '../store/nextVerse';
import { forgetSongFetches } from '../store/songCache';
import { forgetMediaBase } from '../views/audience/playableUrl';
import { workspaceSlices } from '../workspaces/registry';

installWorkspaceSlices(workspaceSlices());

// waitFor and findBy* wait for what a busy machine may take seconds to render; they return
// as soon as it is there.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
  // A clock or global a test replaced goes back before the next test, in this file or the next.
  vi.useRealTimers();
  vi.unstubAllGlobals();
  testTransport().reset();
  bridge.forgetReady();
  resetConsoleStore();
  forgetNextVerse();
  forgetSongFetches();
  resetLiveActions();
  resetCameraRegistry();
  forgetWorkspaceModules();
  forgetMediaBase();
  window.localStorage.clear();
});
