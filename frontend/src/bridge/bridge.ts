// The page's one bridge client: `call` for commands, `listen` for events.
// Failures never throw: `call` resolves to `{ok: false, error}` with the
// back end's sentence as it came.
import type { CommandName, EventName } from './names';
import type { Reply, Transport } from './transport';

export type EventListener = (payload: unknown) => void;

export class Bridge {
  private readonly listeners = new Map<string, Set<EventListener>>();
  private ready = false;

  constructor(readonly transport: Transport) {}

  call<T = unknown>(name: CommandName, args: Record<string, unknown> = {}): Promise<Reply<T>> {
    return this.transport.send(name, args) as Promise<Reply<T>>;
  }

  /** Registers a listener; the returned function removes it again. */
  listen(event: EventName, listener: EventListener): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  }

  /** Hands one event from the shell to its listeners. A listener that throws
   *  does not keep the event from the others. */
  deliver(event: string, payload: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) {
      try {
        listener(payload);
      } catch (error) {
        console.error(`listener of "${event}" failed`, error);
      }
    }
  }

  /** Tells the shell once that this page listens; events queued for it follow. */
  markReady(): void {
    if (this.ready) return;
    this.ready = true;
    this.transport.announceReady();
  }
}
