// Window and start-up state, and which whole lists failed to load.
import type { Slice } from './sliceTypes';

/** Lists that are saved whole: one that failed to load must never be saved over the stored one. */
export type WholeList = 'schedule' | 'ltTemplates' | 'props';
export type ListLoad = 'loaded' | 'failed';

export interface WindowSlice {
  label: string | null;
  isInitialized: boolean;
  backendAvailable: boolean;
  startupIssues: string[];
  appDataDir: string | null;
  listLoad: Record<WholeList, ListLoad>;
  /** Error sentence of each list whose load failed. */
  listLoadErrors: Partial<Record<WholeList, string>>;
  setListLoad(list: WholeList, error: string | null): void;
  dismissStartupIssues(): void;
  setLabel(label: string | null): void;
  /** Start-up is over; `available` says whether the back end answered. */
  markInitialized(available: boolean): void;
}

export const createWindowSlice: Slice<WindowSlice> = (set) => ({
  label: null,
  isInitialized: false,
  backendAvailable: true,
  startupIssues: [],
  appDataDir: null,
  listLoad: { schedule: 'loaded', ltTemplates: 'loaded', props: 'loaded' },
  listLoadErrors: {},
  setListLoad: (list, error) =>
    set((state) => {
      const listLoadErrors = { ...state.listLoadErrors };
      if (error === null) delete listLoadErrors[list];
      else listLoadErrors[list] = error;
      return { listLoad: { ...state.listLoad, [list]: error === null ? 'loaded' : 'failed' }, listLoadErrors };
    }),
  dismissStartupIssues: () => set({ startupIssues: [] }),
  setLabel: (label) => set({ label }),
  markInitialized: (available) => set({ isInitialized: true, backendAvailable: available }),
});
