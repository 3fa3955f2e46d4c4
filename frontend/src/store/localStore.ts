// A store for one view's own state that lives and dies with that view (an open
// editor's history and selection), kept apart from the console store. The view
// writes it only through the actions it defines in its creator.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { createStore, type StateCreator, type StoreApi } from 'zustand/vanilla';

export type LocalStore<T> = StoreApi<T>;

export function createLocalStore<T>(creator: StateCreator<T>): LocalStore<T> {
  return createStore<T>()(creator);
}

export function useLocalStore<T, U>(store: LocalStore<T>, select: (state: T) => U): U {
  return useStore(store, select);
}

export function useLocalShallow<T, U extends object>(store: LocalStore<T>, select: (state: T) => U): U {
  return useStore(store, useShallow(select));
}
