// The components' only way into the store: one small hook per slice of state.
import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import type { LogEntry } from '../lib/systemLog';
import { appStore, type AppStore } from './appStore';

export const StoreContext = createContext<AppStore>(appStore);

function useAppStore<T>(select: (state: ReturnType<AppStore['getState']>) => T): T {
  return useStore(useContext(StoreContext), select);
}

export function useLogs(): LogEntry[] {
  return useAppStore((state) => state.logs);
}

export function useServiceWarning(): { warning: string | null; dismiss: () => void } {
  const warning = useAppStore((state) => state.serviceWarning);
  const dismiss = useAppStore((state) => state.dismissServiceWarning);
  return { warning, dismiss };
}

export function useTestPatternActive(): boolean {
  return useAppStore((state) => state.testPatternActive);
}
