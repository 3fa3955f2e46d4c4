// Console UI state: workspace, dock, overlays, service error, busy actions, logs.
import type { LogEntry } from '../lib/systemLog';
import { addLogEntry } from '../lib/systemLog';
import type { DisplayItem, RecoveryRecord } from './backend';
import type { Slice } from './sliceTypes';

export interface UiSlice {
  activeTab: string;
  bottomDeckOpen: boolean;
  bottomDeckMode: string;
  showShortcuts: boolean;
  isLogOpen: boolean;
  logs: LogEntry[];
  toast: string | null;
  backendError: string | null;
  busyActions: string[];
  addToServiceOpen: boolean;
  pendingScheduleItem: DisplayItem | null;
  pendingScheduleSceneId: string | null;
  recoveryOffer: RecoveryRecord | null;
  /** Ids of the open dialogs, the front one last. */
  openDialogs: string[];
  testPatternActive: boolean;
  addLog(entry: LogEntry): void;
  clearLogs(): void;
  setBusyAction(name: string, on: boolean): void;
  setActiveTab(tab: string): void;
  setToast(text: string | null): void;
  setBackendError(text: string | null): void;
  pushDialog(id: string): void;
  popDialog(id: string): void;
  setShortcutsOpen(open: boolean): void;
  toggleShortcuts(): void;
  setLogOpen(open: boolean): void;
  toggleLog(): void;
  setBottomDeckOpen(open: boolean): void;
  toggleBottomDeck(): void;
  setBottomDeckMode(mode: string): void;
  /** Opens the add-to-plan chooser for an item (and the scene it came from, if any). */
  openAddToPlan(item: DisplayItem, sceneId: string | null): void;
  closeAddToPlan(): void;
  setRecoveryOffer(offer: RecoveryRecord | null): void;
  setTestPatternActive(active: boolean): void;
}

export const createUiSlice: Slice<UiSlice> = (set) => ({
  activeTab: 'bible',
  bottomDeckOpen: false,
  bottomDeckMode: 'live-lt',
  showShortcuts: false,
  isLogOpen: false,
  logs: [],
  toast: null,
  backendError: null,
  busyActions: [],
  addToServiceOpen: false,
  pendingScheduleItem: null,
  pendingScheduleSceneId: null,
  recoveryOffer: null,
  openDialogs: [],
  testPatternActive: false,
  addLog: (entry) => set((state) => ({ logs: addLogEntry(state.logs, entry) })),
  clearLogs: () => set({ logs: [] }),
  setBusyAction: (name, on) =>
    set((state) => {
      const has = state.busyActions.includes(name);
      if (on === has) return {};
      return { busyActions: on ? [...state.busyActions, name] : state.busyActions.filter((busy) => busy !== name) };
    }),
  setActiveTab: (tab) =>
    set((state) => ({
      activeTab: tab,
      bottomDeckOpen: tab === 'schedule' || tab === 'scene-builder' ? false : state.bottomDeckOpen,
    })),
  setToast: (text) => set({ toast: text }),
  setBackendError: (text) => set({ backendError: text }),
  pushDialog: (id) => set((state) => ({ openDialogs: [...state.openDialogs.filter((open) => open !== id), id] })),
  popDialog: (id) => set((state) => ({ openDialogs: state.openDialogs.filter((open) => open !== id) })),
  setShortcutsOpen: (open) => set({ showShortcuts: open }),
  toggleShortcuts: () => set((state) => ({ showShortcuts: !state.showShortcuts })),
  setLogOpen: (open) => set({ isLogOpen: open }),
  toggleLog: () => set((state) => ({ isLogOpen: !state.isLogOpen })),
  setBottomDeckOpen: (open) => set({ bottomDeckOpen: open }),
  toggleBottomDeck: () => set((state) => ({ bottomDeckOpen: !state.bottomDeckOpen })),
  setBottomDeckMode: (mode) => set({ bottomDeckMode: mode }),
  openAddToPlan: (item, sceneId) =>
    set({ pendingScheduleItem: item, pendingScheduleSceneId: sceneId, addToServiceOpen: true }),
  closeAddToPlan: () => set({ addToServiceOpen: false, pendingScheduleItem: null, pendingScheduleSceneId: null }),
  setRecoveryOffer: (offer) => set({ recoveryOffer: offer }),
  setTestPatternActive: (active) => set({ testPatternActive: active }),
});
