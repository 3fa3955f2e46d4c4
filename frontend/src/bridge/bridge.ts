// The page's one bridge client: `call` for commands, `listen` for events, both
// typed by the contract generated from the core: a name the core does not know,
// a misspelt argument or a wrong argument type fails the type check.
// Failures never throw: `call` resolves to `{ok: false, error}` with the
// back end's sentence as it came.
import type { CommandArgs, CommandName, CommandResult, EventName, EventPayload } from '../generated/contract';
import type { Reply, Transport } from './transport';

export type EventListener<E extends EventName = EventName> = (payload: EventPayload<E>) => void;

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
