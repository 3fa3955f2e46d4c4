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

/** The preset of a transition kind; "fade" for every name it does not know. */
export function motionPreset(kind: string): MotionPreset {
  return PRESETS[kind] ?? PRESETS.fade;
}
