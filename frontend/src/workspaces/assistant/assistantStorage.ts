// What the assistant keeps on this computer: the performance counters (kept in a ref while
// a session runs, written and summarised for the console within a second of a change, and
// at once when the session stops or the provider goes) and the operator's feedback.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ScriptureSuggestion } from '../../generated/contract';
import {
  addFeedback,
  feedbackRecord,
  FEEDBACK_EVENT,
  FEEDBACK_KEY,
  readFeedback,
  type FeedbackKind,
  freshCounters,
  PERFORMANCE_KEY,
  readCounters,
  summaryOf,
  type PerformanceCounters,
  type PerformanceSummary,
} from './assistantLogic';

/** Counters reach local storage at most once a second: they change with every transcript event. */
export const COUNTER_WRITE_MS = 1_000;

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Storage that is full or locked loses the preference; the console carries on.
  }
}

export function usePerformanceCounters(now: () => number) {
  const clock = useRef(now);
  clock.current = now;
  const counters = useRef<PerformanceCounters>(readCounters(readStored(PERFORMANCE_KEY)));
  const [performance, setPerformance] = useState<PerformanceSummary>(() => summaryOf(counters.current));
  const writeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flushCounters = useCallback(() => {
    if (writeTimer.current !== null) clearTimeout(writeTimer.current);
    writeTimer.current = null;
    writeStored(PERFORMANCE_KEY, JSON.stringify(counters.current, null, 2));
    setPerformance(summaryOf(counters.current));
  }, []);

  /** Applies a change to the counters; the write and the summary follow within a second. */
  const count = useCallback(
    (change: (c: PerformanceCounters) => void) => {
      change(counters.current);
      counters.current.lastUpdatedAt = clock.current();
      if (writeTimer.current === null) writeTimer.current = setTimeout(flushCounters, COUNTER_WRITE_MS);
    },
    [flushCounters],
  );
  useEffect(() => () => void (writeTimer.current !== null && flushCounters()), [flushCounters]);

  const resetCounters = useCallback(() => {
    counters.current = freshCounters();
    if (writeTimer.current !== null) clearTimeout(writeTimer.current);
    writeTimer.current = null;
    writeStored(PERFORMANCE_KEY, null);
    setPerformance(summaryOf(counters.current));
  }, []);

  return { counters, performance, flushCounters, count, resetCounters };
}

/** Adds one feedback record and tells the open views that the list changed. */
export function storeFeedback(kind: FeedbackKind, suggestion: ScriptureSuggestion, at: number): void {
  const list = addFeedback(readFeedback(readStored(FEEDBACK_KEY)), feedbackRecord(kind, suggestion, at));
  writeStored(FEEDBACK_KEY, JSON.stringify(list, null, 2));
  window.dispatchEvent(new Event(FEEDBACK_EVENT));
}
