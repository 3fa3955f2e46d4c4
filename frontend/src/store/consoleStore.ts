// The window's one client store, built from one slice per concern: the core
// slices here, and each workspace's own slice handed in from the workspace
// registry (installWorkspaceSlices). Only this folder imports the store library;
// components read it through useConsoleStore with a selector and write through
// the slices' actions.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { createStore } from 'zustand/vanilla';
import { createCameraSlice, type CameraSlice } from './cameraSlice';
import { createLibrarySlice, type LibrarySlice } from './librarySlice';
import { createLiveSlice, type LiveSlice } from './liveSlice';
import { createOutputsSlice, type OutputsSlice } from './outputsSlice';
import type { GetState, SetState, Slice, WorkspaceState } from './sliceTypes';
import { createToolsSlice, type ToolsSlice } from './toolsSlice';
import { createUiSlice, type UiSlice } from './uiSlice';
import { createWindowSlice, type WindowSlice } from './windowSlice';

export type ConsoleState = WindowSlice &
  UiSlice &
  LiveSlice &
  LibrarySlice &
  OutputsSlice &
  ToolsSlice &
  CameraSlice &
  WorkspaceState;

const coreSlices: Slice<object>[] = [
  createWindowSlice,
  createUiSlice,
  createLiveSlice,
  createLibrarySlice,
  createOutputsSlice,
  createToolsSlice,
  createCameraSlice,
];
const installed = new Set<Slice<object>>();

// The workspace slices join at start-up (installWorkspaceSlices), before anything
// reads them; the state is whole from then on.
export const consoleStore = createStore<ConsoleState>()(
  (set: SetState, get: GetState) => Object.assign({}, ...coreSlices.map((slice) => slice(set, get))) as ConsoleState,
);
let initialState = consoleStore.getState();

/** Adds the workspaces' slices to the store (once each), from the workspace registry at start-up. */
export function installWorkspaceSlices(slices: readonly Slice<object>[]): void {
  for (const slice of slices) {
    if (installed.has(slice)) continue;
    installed.add(slice);
    const part = slice(consoleStore.setState, consoleStore.getState);
    initialState = { ...initialState, ...part };
    consoleStore.setState(part);
  }
}

/** Puts every key back to its initial value (tests, and nothing else). */
export function resetConsoleStore(): void {
  consoleStore.setState(initialState, true);
}

/** Sets any keys at once: the fixtures of tests, and nothing else (the app writes through slice actions). */
export function seedConsoleStore(
  partial: Partial<ConsoleState> | ((state: ConsoleState) => Partial<ConsoleState>),
): void {
  consoleStore.setState(partial);
}

export function useConsoleStore<T>(select: (state: ConsoleState) => T): T {
  return useStore(consoleStore, select);
}

/** For selectors that build a new object or list: re-renders only when a member changed. */
export function useConsoleShallow<T extends object>(select: (state: ConsoleState) => T): T {
  return useStore(consoleStore, useShallow(select));
}
