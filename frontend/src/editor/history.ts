// The editor's undo history: at most 200 snapshots of the deck. Every change makes
// a new deck object and leaves the old one alone, so a snapshot is the deck itself
// and a slide no edit touched is shared between snapshots.

export const HISTORY_LIMIT = 200;
export const COALESCE_MS = 600;

export interface Snapshot<T> {
  deck: T;
  key: string | null;
  at: number;
}

export interface History<T> {
  snapshots: readonly Snapshot<T>[];
  index: number;
}

export function startHistory<T>(deck: T, now: number): History<T> {
  return { snapshots: [{ deck, key: null, at: now }], index: 0 };
}

/**
 * A recorded step: later snapshots are dropped (the redo branch), a snapshot of the
 * same burst (same key, under 600 ms old) is replaced, and the oldest goes past 200.
 */
export function recordStep<T>(history: History<T>, deck: T, key: string | null, now: number): History<T> {
  const kept = history.snapshots.slice(0, history.index + 1);
  const last = kept[kept.length - 1];
  if (key !== null && kept.length > 1 && last.key === key && now - last.at < COALESCE_MS) kept.pop();
  kept.push({ deck, key, at: now });
  const snapshots = kept.length > HISTORY_LIMIT ? kept.slice(kept.length - HISTORY_LIMIT) : kept;
  return { snapshots, index: snapshots.length - 1 };
}

export const canUndo = (history: History<unknown>): boolean => history.index > 0;
export const canRedo = (history: History<unknown>): boolean => history.index < history.snapshots.length - 1;

/** The history one step back or forward and the deck there; null at the end. */
export function moveInHistory<T>(history: History<T>, step: -1 | 1): { history: History<T>; deck: T } | null {
  const index = history.index + step;
  if (index < 0 || index >= history.snapshots.length) return null;
  return { history: { ...history, index }, deck: history.snapshots[index].deck };
}
