// The WebKitGTK transport: the shell registered a script message handler
// named "bridge" that answers each posted message through a promise. Arguments
// travel as JSON text; the promise resolves with the result as JSON text, or
// rejects with an Error whose message is the sentence (src/shell/README.md).
import { errorSentence, readResultText, type Reply, type Transport } from './transport';

export interface WebKitMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export class WebKitTransport implements Transport {
  readonly kind = 'webkitgtk' as const;
  private nextId = 1;

  constructor(private readonly handler: WebKitMessageHandler) {}

  async send(cmd: string, args: Record<string, unknown>): Promise<Reply> {
    const id = this.nextId++;
    try {
      return readResultText(await this.handler.postMessage({ id, cmd, args: JSON.stringify(args) }));
    } catch (error) {
      // Every failure, the command's own and the shell's refusals alike, arrives
      // as a rejection whose message is the sentence.
      return { ok: false, error: errorSentence(error) };
    }
  }

  announceReady(): void {
    // No reply is awaited: the shell only starts flushing its event queue.
    this.handler.postMessage({ id: this.nextId++, cmd: '__ready', args: '{}' }).catch(() => {});
  }
}

/** Answers every call with a failure; used when the page runs outside the shell. */
export class MissingTransport implements Transport {
  readonly kind = 'none' as const;

  async send(): Promise<Reply> {
    return { ok: false, error: 'The Quorvane back end cannot be reached from this page.' };
  }

  announceReady(): void {}
}
