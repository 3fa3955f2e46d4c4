// An entry a paired phone stored into the open service joins this window's plan, so
// the console's next save of the plan keeps it ("schedule-entry-added"). Held back while
// the window loads, so the loaded plan cannot replace it.
import { consoleStore } from '../../store/consoleStore';
import { listenerRow, type ListenerRow } from '../../store/listenerTypes';

export const scheduleListeners: ListenerRow[] = [
  listenerRow({
    event: 'schedule-entry-added',
    queued: true,
    apply: (added) => consoleStore.getState().takeAddedEntry(added.service_id, added.entry),
  }),
];
