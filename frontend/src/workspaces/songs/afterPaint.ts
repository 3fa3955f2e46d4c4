// Work that can wait until the frame in front of it has painted: a keystroke that brings a
// screenful of new song cards paints their titles first. Everything asked for before one
// frame runs together in one task after it, so React draws it in one pass and the page is
// laid out once more, not once per card.
import { useEffect, useState } from 'react';

let waiting: Array<() => void> = [];
let armed = false;

function runWaiting(): void {
  armed = false;
  const due = waiting;
  waiting = [];
  for (const run of due) run();
}

/** Runs `run` in a task after the next frame has painted; the answer cancels it. */
export function afterNextPaint(run: () => void): () => void {
  waiting.push(run);
  if (!armed) {
    armed = true;
    // A task queued by a frame's callback runs once that frame is drawn. A window that
    // draws no frames (hidden) still gets its turn from the timer.
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      window.setTimeout(runWaiting, 0);
    };
    requestAnimationFrame(once);
    window.setTimeout(once, 100);
  }
  return () => {
    waiting = waiting.filter((known) => known !== run);
  };
}

/** False until the frame that first drew the calling component has painted. */
export function usePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => afterNextPaint(() => setPainted(true)), []);
  return painted;
}
