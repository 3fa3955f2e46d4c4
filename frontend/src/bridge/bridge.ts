// The page's one bridge client: `call` for commands, `listen` for events, both
// typed by the contract generated from the core: a name the core does not know,
// a misspelt argument or a wrong argument type fails the type check.
// Failures never throw: `call` resolves to `{ok: false, error}` with the
// back end's sentence as it came.
import {
  WINDOW_SIGNAL_NAMES,
  type CommandArgs,
  type CommandName,
  type CommandResult,
  type EventName,
  type EventPayload,
} from '../generated/contract';
import type { Reply, Transport } from './transport';

export type EventListener<E extends EventName = EventName> = (payload: EventPayload<E>) => void;

/** Who sent an event: the core, or a page through the shell's emit (a window signal). */
export type EventOrigin = 'core' | 'window';

const WINDOW_SIGNALS: ReadonlySet<string> = new Set(WINDOW_SIGNAL_NAMES);

/** The arguments of a command: optional when it takes none that are required. */
export type ArgsParameter<N extends CommandName> =
  {} extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

export class Bridge {
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private ready = false;

  constructor(readonly transport: Transport) {}

  call<N extends CommandName>(name: N, ...[args]: ArgsParameter<N>): Promise<Reply<CommandResult<N>>> {
    const sent = (args ?? {}) as Record<string, unknown>;
    return this.transport.send(name, sent) as Promise<Reply<CommandResult<N>>>;
  }

  /** Registers a listener; the returned function removes it again. */
  listen<E extends EventName>(event: E, listener: EventListener<E>): () => void {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    const untyped = listener as (payload: unknown) => void;
    set.add(untyped);
    return () => {
      set.delete(untyped);
    };
  }

  /** Hands one event from the shell to its listeners. A listener that throws
   *  does not keep the event from the others. A window may only signal other windows:
   *  anything else it sent (a live item, settings, the output list) is dropped, so the
   *  core's events are applied only when the core sent them. */
  deliver(event: string, payload: unknown, origin: EventOrigin = 'core'): void {
    if (origin !== 'core' && !WINDOW_SIGNALS.has(event)) {
      console.warn(`"${event}" sent by a window was ignored: only Quorvane itself sends it`);
      return;
    }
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
