// The listener table of the hydrated windows (console and stage). The live
// state's listeners are queued during hydration so a snapshot cannot overwrite
// a newer event; the others apply at once.
import { readLogEntry, SERVICE_WARNING_FALLBACK } from '../lib/systemLog';
import { readMonitorTestActive } from '../lib/monitorTest';
import {
  invoke,
  messageOf,
  type DisplayItem,
  type LowerThird,
  type OutputConfig,
  type OutputState,
  type PresentationSettings,
  type PropItem,
} from './backend';
import { consoleStore } from './consoleStore';
import type { ListenerRow } from './listenerTypes';
import { reportOperatorWarning } from './warnings';

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object';
const asItem = (value: unknown): DisplayItem | null =>
  isObject(value) && typeof value.type === 'string' ? (value as unknown as DisplayItem) : null;

function withBusId(payload: unknown, apply: (busId: string, item: DisplayItem | null) => void): void {
  if (!isObject(payload) || typeof payload.busId !== 'string') return;
  apply(payload.busId, asItem(payload.item));
}

export const coreListeners: ListenerRow[] = [
  { event: 'item-staged', queued: true, apply: (payload) => consoleStore.setState({ stagedItem: asItem(payload) }) },
  {
    event: 'live-item-update',
    queued: true,
    apply: (payload) => consoleStore.setState({ liveItem: isObject(payload) ? asItem(payload.detected_item) : null }),
  },
  {
    event: 'settings-changed',
    queued: true,
    apply: (payload) => {
      if (isObject(payload)) consoleStore.setState({ settings: payload as unknown as PresentationSettings });
    },
  },
  {
    event: 'props-update',
    queued: true,
    apply: (payload) => consoleStore.setState({ propItems: Array.isArray(payload) ? (payload as PropItem[]) : [] }),
  },
  {
    event: 'lower-third-update',
    queued: true,
    apply: (payload) =>
      consoleStore.setState(
        isObject(payload)
          ? { currentLowerThird: payload as unknown as LowerThird, ltVisible: true }
          : { currentLowerThird: null, ltVisible: false },
      ),
  },
  {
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
  },
  {
    event: 'operator-warning',
    queued: false,
    apply: (payload) => {
      if (!isObject(payload)) return;
      const message = typeof payload.message === 'string' ? payload.message : '';
      const level = readLogEntry({ level: payload.level ?? 'warn', message })?.level ?? 'warn';
      const state = consoleStore.getState();
      state.addLog({ level, message, timestamp: Math.floor(Date.now() / 1000) });
      state.setBackendError(message.length > 0 ? message : SERVICE_WARNING_FALLBACK);
    },
  },

  {
    event: 'output-config-changed',
    queued: false,
    apply: (payload) => {
      if (!Array.isArray(payload)) return;
      consoleStore.setState({ outputs: payload as OutputConfig[] });
      invoke('output_buses_list').then(
        (buses) => consoleStore.getState().setOutputBuses(buses),
        (error) => reportOperatorWarning(`Failed to refresh output buses: ${messageOf(error)}`),
      );
    },
  },
  {
    event: 'output-state-changed',
    queued: false,
    apply: (payload) => {
      if (isObject(payload) && typeof payload.id === 'string')
        consoleStore.getState().setOutputState(payload as unknown as OutputState);
    },
  },
  {
    event: 'output-bus-live-item-update',
    queued: false,
    apply: (payload) => withBusId(payload, (busId, item) => consoleStore.getState().setOutputBusLiveItem(busId, item)),
  },
  {
    event: 'output-bus-item-staged',
    queued: false,
    apply: (payload) =>
      withBusId(payload, (busId, item) => consoleStore.getState().setOutputBusStagedItem(busId, item)),
  },
];

/** The audience windows keep only the monitor test pattern in their store. */
export const audienceListeners: ListenerRow[] = [
  {
    event: 'monitor-test',
    queued: false,
    apply: (payload) => {
      const active = readMonitorTestActive(payload);
      if (active !== null) consoleStore.setState({ testPatternActive: active });
    },
  },
];
