// Runs before every test file: unmounts what a test rendered, clears the test
// transport and puts the window's store back to its initial state.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { testTransport } from '../bridge';
import { installWorkspaceSlices, resetConsoleStore } from '../store/consoleStore';
import { forgetNextVerse } from '../store/nextVerse';
import { workspaceSlices } from '../workspaces/registry';

installWorkspaceSlices(workspaceSlices());

// waitFor and findBy* wait for what a busy machine may take seconds to render; they return
// as soon as it is there.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
  testTransport().reset();
  resetConsoleStore();
  forgetNextVerse();
  window.localStorage.clear();
});
