// One row of a window's listener table: the event, whether its update waits
// for the end of hydration, and the update itself.
import type { ConsoleEvent } from './backend';

export interface ListenerRow {
  event: ConsoleEvent;
  /** Held back while the snapshot loads, then applied in arrival order. */
  queued: boolean;
  apply(payload: unknown): void;
}
