// Whether Scripture was opened by the operator (F1, the rail) after the console started on
// some workspace: then the quick picker takes the focus, so the next keys type the reference.
// At start-up the focus stays where it is, so the console's one-letter and arrow keys work
// from the first moment.
import { consoleStore } from '../../store/consoleStore';

let scriptureOpenedBySwitch = false;

/** Follows the workspace switches from the console's start; answers the stop. */
export function followScriptureOpening(): () => void {
  scriptureOpenedBySwitch = false;
  return consoleStore.subscribe((state, previous) => {
    if (state.activeTab !== previous.activeTab) scriptureOpenedBySwitch = state.activeTab === 'bible';
  });
}

export const scriptureOpenedByOperator = (): boolean => scriptureOpenedBySwitch;
