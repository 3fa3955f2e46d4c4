// One row of a window's listener table: the event, whether its update waits
// for the end of hydration, and the update, which gets the event's payload as
// the contract types it.
import type { ConsoleEvent, ConsolePayload } from './backend';

export interface ListenerRow<E extends ConsoleEvent = ConsoleEvent> {
  event: E;
  /** Held back while the snapshot loads, then applied in arrival order. */
  queued: boolean;
  apply(payload: ConsolePayload<E>): void;
}

/** A row whose payload type follows from its event name. */
export const listenerRow = <E extends ConsoleEvent>(row: ListenerRow<E>): ListenerRow<E> => row;
