// The service plan: its entries with undo history, the services and which one is active.
import type { ScheduleEntry, ServiceSummary } from '../../store/backend';
import { PREF_KEYS, writePref } from '../../store/prefs';
import type { Slice } from '../../store/sliceTypes';

declare module '../../store/sliceTypes' {
  interface WorkspaceState extends ScheduleSlice {}
}

export const MAX_SCHEDULE_HISTORY = 50;

export type SaveState = 'idle' | 'saving' | 'saved' | 'failed';

export interface ScheduleSlice {
  scheduleEntries: ScheduleEntry[];
  pastScheduleStates: ScheduleEntry[][];
  futureScheduleStates: ScheduleEntry[][];
  activeScheduleIdx: number | null;
  services: ServiceSummary[];
  activeServiceId: string;
  serviceManagerOpen: boolean;
  newServiceName: string;
  saveState: SaveState;
  pushScheduleState(entries: ScheduleEntry[]): void;
  commitScheduleReorder(before: ScheduleEntry[], after: ScheduleEntry[]): void;
  undoSchedule(): void;
  redoSchedule(): void;
  /** Replaces the entries without an undo step (an addition already saved, a restored plan). */
  setScheduleEntries(entries: ScheduleEntry[]): void;
  setActiveScheduleIdx(index: number | null): void;
  /** Makes `serviceId` the active service with its entries, nothing of it live yet. */
  openService(serviceId: string, entries: ScheduleEntry[]): void;
  setServices(services: ServiceSummary[]): void;
  setNewServiceName(name: string): void;
  setSaveState(state: SaveState): void;
  /** The plan `serviceId` was saved with `itemCount` entries. */
  markPlanSaved(serviceId: string, itemCount: number): void;
  /** An entry stored into `serviceId` from outside (a paired phone): it joins the open plan last,
   *  without an undo step, unless another service is open or the plan already holds it. */
  takeAddedEntry(serviceId: string, entry: ScheduleEntry): void;
}

function appendPast(past: ScheduleEntry[][], entries: ScheduleEntry[]): ScheduleEntry[][] {
  return [...past, entries].slice(-MAX_SCHEDULE_HISTORY);
}

export const createScheduleSlice: Slice<ScheduleSlice> = (set) => ({
  scheduleEntries: [],
  pastScheduleStates: [],
  futureScheduleStates: [],
  activeScheduleIdx: null,
  services: [],
  activeServiceId: 'default',
  serviceManagerOpen: false,
  newServiceName: '',
  saveState: 'idle',
  pushScheduleState: (entries) =>
    set((state) => ({
      pastScheduleStates: appendPast(state.pastScheduleStates, state.scheduleEntries),
      scheduleEntries: entries,
      futureScheduleStates: [],
    })),
  commitScheduleReorder: (before, after) =>
    set((state) => ({
      pastScheduleStates: appendPast(state.pastScheduleStates, before),
      scheduleEntries: after,
      futureScheduleStates: [],
    })),
  undoSchedule: () =>
    set((state) => {
      if (state.pastScheduleStates.length === 0) return {};
      return {
        scheduleEntries: state.pastScheduleStates[state.pastScheduleStates.length - 1],
        pastScheduleStates: state.pastScheduleStates.slice(0, -1),
        futureScheduleStates: [state.scheduleEntries, ...state.futureScheduleStates],
      };
    }),
  redoSchedule: () =>
    set((state) => {
      if (state.futureScheduleStates.length === 0) return {};
      return {
        scheduleEntries: state.futureScheduleStates[0],
        futureScheduleStates: state.futureScheduleStates.slice(1),
        pastScheduleStates: appendPast(state.pastScheduleStates, state.scheduleEntries),
      };
    }),
  setScheduleEntries: (entries) => set({ scheduleEntries: entries }),
  setActiveScheduleIdx: (index) => set({ activeScheduleIdx: index }),
  openService: (serviceId, entries) => {
    writePref(PREF_KEYS.activeServiceId, serviceId);
    set({ activeServiceId: serviceId, scheduleEntries: entries, activeScheduleIdx: null });
  },
  setServices: (services) => set({ services }),
  setNewServiceName: (newServiceName) => set({ newServiceName }),
  setSaveState: (saveState) => set({ saveState }),
  takeAddedEntry: (serviceId, entry) =>
    set((state) => {
      if (serviceId !== state.activeServiceId) return {};
      if (state.scheduleEntries.some((known) => known.id === entry.id)) return {};
      return { scheduleEntries: [...state.scheduleEntries, entry] };
    }),
  markPlanSaved: (serviceId, itemCount) =>
    set((state) => ({
      saveState: 'saved',
      services: state.services.map((known) =>
        known.id === serviceId ? { ...known, item_count: itemCount, updated_at: Date.now() } : known,
      ),
    })),
});
