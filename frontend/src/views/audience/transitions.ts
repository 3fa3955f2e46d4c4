// The animation presets shared by the item transitions of the audience frame and the
// entrances of slide elements: where a layer enters from, rests and exits to.
import type { TargetAndTransition } from 'motion/react';

export interface MotionPreset {
  initial: TargetAndTransition;
  animate: TargetAndTransition;
  exit: TargetAndTransition;
}

const PRESETS: Record<string, MotionPreset> = {
  'slide-up': { initial: { opacity: 0, y: 40 }, animate: { opacity: 1, y: 0 }, exit: { opacity: 0, y: 40 } },
  'slide-left': { initial: { opacity: 0, x: 60 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: 60 } },
  push: { initial: { opacity: 1, x: '100%' }, animate: { opacity: 1, x: 0 }, exit: { opacity: 1, x: '-35%' } },
  dissolve: {
    initial: { opacity: 0, filter: 'blur(8px)' },
    animate: { opacity: 1, filter: 'blur(0px)' },
    exit: { opacity: 0, filter: 'blur(8px)' },
  },
  zoom: { initial: { opacity: 0, scale: 0.92 }, animate: { opacity: 1, scale: 1 }, exit: { opacity: 0, scale: 0.92 } },
  none: { initial: { opacity: 1 }, animate: { opacity: 1 }, exit: { opacity: 1, transition: { duration: 0 } } },
  fade: { initial: { opacity: 0 }, animate: { opacity: 1 }, exit: { opacity: 0 } },
};

// A "dissolve" blurs the whole window. Where the page is drawn in software (llvmpipe
// under Xvfb draws it at a few frames a second, and WebKit hides the renderer's name),
// the first dissolves are watched: once one runs below MIN_BLUR_FPS, every later
// dissolve of this window fades instead.
export const MIN_BLUR_FPS = 30;
let blurSmooth = true;
let watching = false;

export function blurAnimatesSmoothly(): boolean {
  return blurSmooth;
}

/** Counts the frames drawn while a dissolve of `seconds` runs, and notes a slow one. */
export function watchBlurFrames(seconds: number): void {
  if (watching || !blurSmooth || seconds <= 0 || typeof requestAnimationFrame !== 'function') return;
  watching = true;
  let frames = 0;
  let start: number | null = null;
  const tick = (now: number) => {
    if (start === null) start = now;
    else frames++;
    if (now - start < seconds * 1000) {
      requestAnimationFrame(tick);
      return;
    }
    watching = false;
    if (frames / ((now - start) / 1000) < MIN_BLUR_FPS) blurSmooth = false;
  };
  requestAnimationFrame(tick);
}

/** The preset of a transition kind; "fade" for every name it does not know, and for
 *  "dissolve" where its blur would not animate smoothly. */
export function motionPreset(kind: string, canBlur: () => boolean = blurAnimatesSmoothly): MotionPreset {
  if (kind === 'dissolve' && !canBlur()) return PRESETS.fade;
  return PRESETS[kind] ?? PRESETS.fade;
}
