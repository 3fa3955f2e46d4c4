// The song runner's page keys as action records, which the songs workspace gives the
// console through its registry entry. While a runner is open its keys are the runner's
// (the console's own meaning of → Space ← Home End waits until it closes); the open
// runner hands its page step here, so the records reach it without a key listener of
// their own.
import type { ActionRecord, KeyBinding } from '../../shell/actionDoor';

export type RunnerStep = 'next' | 'prev' | 'first' | 'last';

/** The open runner's page step; answers whether the page changed. */
export type RunnerStepper = (step: RunnerStep) => boolean;

let openRunner: RunnerStepper | null = null;

/** Makes `stepper` the runner the keys move; returns the release (only its own). */
export function holdRunnerKeys(stepper: RunnerStepper): () => void {
  openRunner = stepper;
  return () => {
    if (openRunner === stepper) openRunner = null;
  };
}

/** Whether a runner is open, so the page keys are its own. */
export const runnerOpen = (): boolean => openRunner !== null;

// A page key is the runner's even at the first or last page: the press stays with it.
const pageKey = (key: string): KeyBinding => ({ key, prevent: 'always' });

const runnerAction = (
  step: RunnerStep,
  labelKey: ActionRecord['labelKey'],
  keys: readonly KeyBinding[],
): ActionRecord => ({
  labelKey,
  group: 'sheet.group.songRunner',
  keys,
  enabled: runnerOpen,
  perform: async () => openRunner?.(step) ?? false,
});

export const RUNNER_ACTIONS: Readonly<Record<string, ActionRecord>> = {
  songPageNext: runnerAction('next', 'key.songPageNext', [pageKey('ArrowRight'), pageKey(' ')]),
  songPagePrev: runnerAction('prev', 'key.songPagePrev', [pageKey('ArrowLeft')]),
  songPageFirst: runnerAction('first', 'key.songPageFirst', [pageKey('Home')]),
  songPageLast: runnerAction('last', 'key.songPageLast', [pageKey('End')]),
};
