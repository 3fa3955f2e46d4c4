// The page's one bridge client: `call` for commands, `listen` for events, both
// typed by the contract generated from the core: a name the core does not know,
// a misspelt argument or a wrong argument type fails the type check.
// Failures never throw: `call` resolves to `{ok: false, error}` with the
// back end's sentence as it came.
import {
  WINDOW_SIGNAL_SENDERS,
  type CommandArgs,
  type CommandName,
  type CommandResult,
  type EventName,
  type EventPayload,
} from '../generated/contract';
import type { Reply, Transport } from './transport';

export type EventListener<E extends EventName = EventName> = (payload: EventPayload<E>) => void;

/** Who sent an event: the core, or the label of the window whose page emitted it through the shell. */
export type EventOrigin = 'core' | (string & {});

/** Whether the window `sender` may send `event`: the signal table's senders column. */
export function mayBeSentBy(event: string, sender: string): boolean {
  const senders: readonly string[] | undefined = Object.hasOwn(WINDOW_SIGNAL_SENDERS, event)
    ? WINDOW_SIGNAL_SENDERS[event as keyof typeof WINDOW_SIGNAL_SENDERS]
    : undefined;
  return senders?.includes(sender) ?? false;
}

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
   *  does not keep the event from the others. A window may only signal other windows,
   *  and only with the signals its view sends: anything else it sent (a live item,
   *  settings, the output list, or a song list from an audience window) is dropped, so
   *  the core's events are applied only when the core sent them. */
  deliver(event: string, payload: unknown, origin: EventOrigin = 'core'): void {
    if (origin !== 'core' && !mayBeSentBy(event, origin)) {
      console.warn(`"${event}" sent by the window '${origin}' was ignored: that window does not send it`);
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

  /** Forgets that the page announced itself (tests: each case starts as a page just loaded). */
  forgetReady(): void {
    this.ready = false;
  }
}
