// The two functions every slice is built from. Slices outside this folder
// (the workspaces' own) use these types, so only this folder knows the store library.
import type { ConsoleState } from './consoleStore';

export type SetState = (partial: Partial<ConsoleState> | ((state: ConsoleState) => Partial<ConsoleState>)) => void;
export type GetState = () => ConsoleState;
export type Slice<T> = (set: SetState, get: GetState) => T;
