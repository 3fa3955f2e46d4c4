// Scroll-cycle counting of an audience window: a ticker template with a cycle
// count hides its lower third after that many passes. Only the window that hides
// for all (the primary output) sends the hide; the count restarts whenever the
// lower third changes, so a hide never removes a lower third started later.
import { useCallback, useEffect, useRef } from 'react';
import { invoke, messageOf, type LowerThird } from '../../store/backend';
import { effectiveTemplate, num } from './ltTemplate';

/** Passes to run before the lower third hides; 0 never hides by count. */
export function cyclesOf(template: unknown): number {
  const t = effectiveTemplate(template);
  const count = num(t.scrollCount, 0);
  return t.scrollEnabled === true && count > 0 ? count : 0;
}

/** Counts one pass down from `left`: the cycles still to run, and whether this pass hides. */
export function countCycle(left: number): { left: number; hide: boolean } {
  if (left <= 0) return { left: 0, hide: false };
  return { left: left - 1, hide: left - 1 === 0 };
}

/** The cycle callback of a window's lower-third layer; `sends` says whether this
 *  window is the one that hides the lower third. */
export function useLowerThirdCycles(lowerThird: LowerThird | null, sends: boolean): () => void {
  const left = useRef(0);
  useEffect(() => {
    left.current = lowerThird ? cyclesOf(lowerThird.template) : 0;
  }, [lowerThird]);
  return useCallback(() => {
    const next = countCycle(left.current);
    left.current = next.left;
    if (next.hide && sends) {
      invoke('hide_lower_third').catch((error) => console.error(`hide_lower_third failed: ${messageOf(error)}`));
    }
  }, [sends]);
}
