// Whether a workspace was opened by the operator (its function key or the rail) after the
// console started on some workspace: then it puts the focus where the next keys type
// (Scripture's quick picker, the songs search). At start-up the focus stays where it is, so
// the console's one-letter and arrow keys work from the first moment.
import { consoleStore } from '../store/consoleStore';

let switchedTo: string | null = null;

/** Follows the workspace switches from the console's start; answers the stop. */
export function followWorkspaceOpening(): () => void {
  switchedTo = null;
  return consoleStore.subscribe((state, previous) => {
    if (state.activeTab !== previous.activeTab) switchedTo = state.activeTab;
  });
}

/** Whether the workspace `id` is showing because the operator switched to it. */
export const openedByOperator = (id: string): boolean => switchedTo === id;
