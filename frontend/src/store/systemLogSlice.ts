// Slice of the console: the log list (newest first) and the current service warning.
import type { StateCreator } from 'zustand';
import { addLogEntry, serviceWarningOf, type LogEntry } from '../lib/systemLog';

export interface SystemLogSlice {
  logs: LogEntry[];
  serviceWarning: string | null;
  receiveLogEntry(entry: LogEntry): void;
  dismissServiceWarning(): void;
}

export const createSystemLogSlice: StateCreator<SystemLogSlice, [], [], SystemLogSlice> = (set) => ({
  logs: [],
  serviceWarning: null,
  receiveLogEntry: (entry) =>
    set((state) => ({
      logs: addLogEntry(state.logs, entry),
      serviceWarning: serviceWarningOf(entry) ?? state.serviceWarning,
    })),
  dismissServiceWarning: () => set({ serviceWarning: null }),
});
