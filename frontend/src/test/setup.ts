// Runs before every test file: unmounts what a test rendered, clears the test
// transport and puts the window's store back to its initial state.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { testTransport } from '../bridge';
import { installWorkspaceSlices, resetConsoleStore } from '../store/consoleStore';
import { forgetNextVerse } from '../store/nextVerse';
import { workspaceSlices } from '../workspaces/registry';

installWorkspaceSlices(workspaceSlices());

afterEach(() => {
  cleanup();
  testTransport().reset();
  resetConsoleStore();
  forgetNextVerse();
  window.localStorage.clear();
});
