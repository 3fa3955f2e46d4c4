// The bridge of this page, with its transport chosen once at load: the test
// transport under Vitest, the WebKitGTK message handler inside the shell.
// Also installs the two globals the shell and the end-to-end tests use:
// `window.__qvDeliverEvent(name, payload, origin)` and `window.__bridge.invoke(name, args)`.
import { Bridge } from './bridge';
import type { CommandName } from '../generated/contract';
import { TestTransport } from './testTransport';
import type { Transport } from './transport';
import { MissingTransport, WebKitTransport, type WebKitMessageHandler } from './webkitTransport';

export { Bridge } from './bridge';
export type { ArgsParameter, EventListener, EventOrigin } from './bridge';
export type { CommandArgs, CommandName, CommandResult, EventName, EventPayload } from '../generated/contract';
export type { Reply, Transport } from './transport';
export { TestTransport } from './testTransport';

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, WebKitMessageHandler | undefined> };
    __qvDeliverEvent?: (name: string, payload: unknown, origin?: string) => void;
    __bridge?: { invoke(name: string, args?: Record<string, unknown>): Promise<unknown> };
  }
}

function chooseTransport(): Transport {
  if (import.meta.env.MODE === 'test') return new TestTransport();
  const handler = window.webkit?.messageHandlers?.bridge;
  return handler ? new WebKitTransport(handler) : new MissingTransport();
}

export const bridge = new Bridge(chooseTransport());

/** The test transport of this page; only meaningful under Vitest. */
export function testTransport(): TestTransport {
  if (!(bridge.transport instanceof TestTransport)) {
    throw new Error('the test transport exists only under Vitest');
  }
  return bridge.transport;
}

// Only what the shell marks as the core's counts as the core's; anything else is the
// sending window's label, and a missing one names no window.
window.__qvDeliverEvent = (name, payload, origin) =>
  bridge.deliver(name, payload, origin === 'core' ? 'core' : typeof origin === 'string' ? origin : '');
window.__bridge = {
  // Resolves with the parsed result, rejects with the error sentence itself.
  async invoke(name, args = {}) {
    // Names come from outside the type check here (tests, the console of a
    // developer); the core answers an unknown one with its own sentence.
    const reply = await bridge.call(name as CommandName, args as never);
    if (reply.ok) return reply.value;
    throw reply.error;
  },
};
