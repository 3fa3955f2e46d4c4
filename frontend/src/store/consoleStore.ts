// The window's one client store, built from one slice per concern. Only this
// folder imports the store library; components read it through useConsoleStore
// with a selector, other code through consoleStore.getState()/setState().
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { createStore } from 'zustand/vanilla';
import { createScheduleSlice, type ScheduleSlice } from '../workspaces/schedule/slice';
import { createCameraSlice, type CameraSlice } from './cameraSlice';
import { createLibrarySlice, type LibrarySlice } from './librarySlice';
import { createLiveSlice, type LiveSlice } from './liveSlice';
import { createOutputsSlice, type OutputsSlice } from './outputsSlice';
import { createToolsSlice, type ToolsSlice } from './toolsSlice';
import { createUiSlice, type UiSlice } from './uiSlice';
import { createWindowSlice, type WindowSlice } from './windowSlice';

export type ConsoleState = WindowSlice &
  UiSlice &
  LiveSlice &
  LibrarySlice &
  OutputsSlice &
  ScheduleSlice &
  ToolsSlice &
  CameraSlice;

function createConsoleStore() {
  return createStore<ConsoleState>()((set, get) => ({
    ...createWindowSlice(set, get),
    ...createUiSlice(set, get),
    ...createLiveSlice(set, get),
    ...createLibrarySlice(set, get),
    ...createOutputsSlice(set, get),
    ...createScheduleSlice(set, get),
    ...createToolsSlice(set, get),
    ...createCameraSlice(set, get),
  }));
}

export const consoleStore = createConsoleStore();
const initialState = consoleStore.getState();

/** Puts every key back to its initial value (tests, and nothing else). */
export function resetConsoleStore(): void {
  consoleStore.setState(initialState, true);
}

export function useConsoleStore<T>(select: (state: ConsoleState) => T): T {
  return useStore(consoleStore, select);
}

/** For selectors that build a new object or list: re-renders only when a member changed. */
export function useConsoleShallow<T extends object>(select: (state: ConsoleState) => T): T {
  return useStore(consoleStore, useShallow(select));
}
