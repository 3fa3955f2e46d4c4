// What a transport must do: carry one command to the back end and bring back
// its reply, and tell the back end once that this page's listeners are in place.
// Events come the other way through the bridge's `deliver`, whoever calls it.

export type Reply<T = unknown> = { ok: true; value: T } | { ok: false; error: string };

export interface Transport {
  readonly kind: 'webkitgtk' | 'test' | 'none';
  send(cmd: string, args: Record<string, unknown>): Promise<Reply>;
  /** Tells the shell that events may now be delivered to this page. */
  announceReady(): void;
}

/** Reads the shell's answer to a call: the result as JSON text ("null" for a
 *  command that answers nothing). A failed call rejects instead, see errorSentence. */
export function readResultText(raw: unknown): Reply {
  if (typeof raw !== 'string') {
    return { ok: false, error: 'The Quorvane back end sent a reply this page cannot read.' };
  }
  try {
    return { ok: true, value: JSON.parse(raw) as unknown };
  } catch {
    return { ok: false, error: 'The Quorvane back end sent a reply that is not JSON.' };
  }
}

/** The sentence of a failure, whatever form the failure arrived in. */
export function errorSentence(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === 'object' && 'message' in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}
