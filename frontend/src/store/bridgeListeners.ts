// Connects the back end's events to the store. Registered before the page
// tells the shell it is ready, so no queued event finds the page deaf.
import type { Bridge } from '../bridge';
import { readMonitorTestActive } from '../lib/monitorTest';
import { readLogEntry } from '../lib/systemLog';
import type { AppStore } from './appStore';

export function connectStoreToBridge(store: AppStore, bridge: Bridge): () => void {
  const stops = [
    bridge.listen('system-log', (payload) => {
      const entry = readLogEntry(payload);
      if (entry) store.getState().receiveLogEntry(entry);
    }),
    bridge.listen('monitor-test', (payload) => {
      const active = readMonitorTestActive(payload);
      if (active !== null) store.getState().setTestPatternActive(active);
    }),
  ];
  return () => stops.forEach((stop) => stop());
}
