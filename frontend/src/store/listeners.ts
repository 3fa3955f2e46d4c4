// The listener table of the hydrated windows (console and stage): the live
// events of the shared table, applied to the store, and the console's own. The
// live state's listeners are queued during hydration so a snapshot cannot
// overwrite a newer event; the others apply at once. The workspaces add their
// rows through the workspace registry.
import { readLogEntry, SERVICE_WARNING_FALLBACK } from '../lib/systemLog';
import { isRecord } from '../lib/records';
import { invoke, messageOf, type EventName } from './backend';
import { consoleStore } from './consoleStore';
import { listenerRow, type ListenerRow } from './listenerTypes';
import { LIVE_EVENT_ROWS, type BusChange } from './liveEvents';
import { reportOperatorWarning } from './warnings';

/** A live event's change, written to the store: the primary output's own fields, or a bus's items. */
export function applyLiveChange({ busId, picture }: BusChange): void {
  const state = consoleStore.getState();
  if (busId !== null) {
    if ('live' in picture) state.setOutputBusLiveItem(busId, picture.live ?? null);
    if ('staged' in picture) state.setOutputBusStagedItem(busId, picture.staged ?? null);
    return;
  }
  if ('live' in picture) state.setLiveItem(picture.live ?? null);
  if ('staged' in picture) state.setStagedItem(picture.staged ?? null);
  if (picture.settings) state.setSettings(picture.settings);
  if ('lowerThird' in picture) state.setCurrentLowerThird(picture.lowerThird ?? null);
  if (picture.props) state.setPropItems(picture.props);
}

const liveListeners: ListenerRow[] = LIVE_EVENT_ROWS.map((row): ListenerRow<EventName> => ({
  event: row.event,
  queued: row.queued,
  apply: (payload) => applyLiveChange(row.read(payload)),
}));

export const coreListeners: ListenerRow[] = [
  ...liveListeners,
  listenerRow({
    event: 'system-log',
    queued: false,
    apply: (payload) => {
      const entry = readLogEntry(payload);
      if (!entry) return;
      const state = consoleStore.getState();
      state.addLog(entry);
      if (entry.level === 'warn' || entry.level === 'error') {
        state.setBackendError(entry.message.length > 0 ? entry.message : SERVICE_WARNING_FALLBACK);
      }
    },
  }),
  listenerRow({
    event: 'operator-warning',
    queued: false,
    apply: (payload) => {
      // Another window's message: read, not trusted.
      if (!isRecord(payload)) return;
      const message = typeof payload.message === 'string' ? payload.message : '';
      const level = readLogEntry({ level: payload.level ?? 'warn', message })?.level ?? 'warn';
      const state = consoleStore.getState();
      state.addLog({ level, message, timestamp: Math.floor(Date.now() / 1000) });
      state.setBackendError(message.length > 0 ? message : SERVICE_WARNING_FALLBACK);
    },
  }),
  listenerRow({
    event: 'output-config-changed',
    queued: false,
    apply: (outputs) => {
      if (!Array.isArray(outputs)) return;
      consoleStore.getState().setOutputs(outputs);
      invoke('output_buses_list').then(
        (buses) => consoleStore.getState().setOutputBuses(buses),
        (error) => reportOperatorWarning(`Failed to refresh output buses: ${messageOf(error)}`),
      );
    },
  }),
  listenerRow({
    event: 'output-state-changed',
    queued: false,
    apply: (output) => {
      if (typeof output?.id === 'string') consoleStore.getState().setOutputState(output);
    },
  }),
];

/** The audience windows keep only the monitor test pattern in their store. */
export const audienceListeners: ListenerRow[] = [
  listenerRow({
    event: 'monitor-test',
    queued: false,
    apply: (payload) => {
      if (typeof payload?.active === 'boolean') consoleStore.getState().setTestPatternActive(payload.active);
    },
  }),
];
