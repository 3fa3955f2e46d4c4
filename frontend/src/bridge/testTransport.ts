// The transport of the Vitest runs: commands are answered by handlers that a
// test installs, every call is recorded, and `emit` plays the shell's part in
// delivering events.
import type { Reply, Transport } from './transport';

export type TestHandler = (args: Record<string, unknown>) => unknown;

export interface SentCall {
  cmd: string;
  args: Record<string, unknown>;
}

export class TestTransport implements Transport {
  readonly kind = 'test' as const;
  readonly sent: SentCall[] = [];
  readyCount = 0;
  private readonly handlers = new Map<string, TestHandler>();

  /** Answers `cmd` with the handler's value; a thrown error becomes the failure sentence. */
  handle(cmd: string, handler: TestHandler): void {
    this.handlers.set(cmd, handler);
  }

  reset(): void {
    this.handlers.clear();
    this.sent.length = 0;
    this.readyCount = 0;
  }

  async send(cmd: string, args: Record<string, unknown>): Promise<Reply> {
    this.sent.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) return { ok: false, error: `Command ${cmd} not found` };
    try {
      return { ok: true, value: (await handler(args)) ?? null };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  }

  announceReady(): void {
    this.readyCount += 1;
  }
}
