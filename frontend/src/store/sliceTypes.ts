// The two functions every slice is built from. Slices outside this folder
// (the workspaces' own) use these types, so only this folder knows the store library.
import type { ConsoleState } from './consoleStore';

export type SetState = (partial: Partial<ConsoleState> | ((state: ConsoleState) => Partial<ConsoleState>)) => void;
export type GetState = () => ConsoleState;
export type Slice<T> = (set: SetState, get: GetState) => T;

/**
 * The state the workspaces add to the store. Each workspace's slice.ts extends
 * this interface (declaration merging) and its registry entry hands the slice to
 * the store, so the store itself names no workspace.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface WorkspaceState {}
