// Lists that are saved whole (the service plan, the lower-third templates, the
// props). A list whose load failed holds the empty default, so saving it would
// wipe the stored list: such saves are refused until a reload succeeds.
import { CommandError, invoke, type ConsoleCommand } from './backend';
import { consoleStore } from './consoleStore';
import type { WholeList } from './windowSlice';

const SAVE_COMMAND: Record<WholeList, ConsoleCommand> = {
  schedule: 'save_service',
  ltTemplates: 'save_lt_templates',
  props: 'set_props',
};

export const WHOLE_LIST_NAMES: Record<WholeList, string> = {
  schedule: 'The service plan',
  ltTemplates: 'The lower-third templates',
  props: 'The props',
};

export function notLoadedSentence(list: WholeList): string {
  return `${WHOLE_LIST_NAMES[list]} did not load, so saving now would replace what is stored. Reload first.`;
}

export function wholeListLoaded(list: WholeList): boolean {
  return consoleStore.getState().listLoad[list] === 'loaded';
}

/** Saves one whole list; rejects without calling the back end while its load has failed. */
export async function saveWholeList<T = unknown>(list: WholeList, args: Record<string, unknown>): Promise<T> {
  if (!wholeListLoaded(list)) throw new CommandError(notLoadedSentence(list));
  return invoke<T>(SAVE_COMMAND[list], args);
}
