// Lists that are saved whole (the service plan, the lower-third templates, the
// props). A list whose load failed holds the empty default, so saving it would
// wipe the stored list: such saves are refused until a reload succeeds.
import type { CommandArgs } from '../generated/contract';
import { CommandError, invoke, type CommandName } from './backend';
import { consoleStore } from './consoleStore';
import type { WholeList } from './windowSlice';

const SAVE_COMMAND = {
  schedule: 'save_service',
  ltTemplates: 'save_lt_templates',
  props: 'set_props',
} as const satisfies Record<WholeList, CommandName>;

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
export async function saveWholeList<L extends WholeList>(
  list: L,
  args: CommandArgs<(typeof SAVE_COMMAND)[L]>,
): Promise<void> {
  if (!wholeListLoaded(list)) throw new CommandError(notLoadedSentence(list));
  // The name and its arguments vary together with `list`, which the checker cannot follow.
  const save = invoke as (name: CommandName, args: unknown) => Promise<null>;
  await save(SAVE_COMMAND[list], args);
}
