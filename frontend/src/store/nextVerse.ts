// Where the console steps from the live item: the part, slide or verse its arrow keys,
// Home and End go to, and the verse after it for the "next" line and the next-verse
// keys. The back end answers them by the rule a phone's steps and the take follow too.
// Asked once per item: the live item is written more than once per take (the take's
// answer, then the core's event), so the answer is shared by the item's key.
import type { CommandResult } from '../generated/contract';
import { invoke, type DisplayItem } from './backend';
import { itemKey } from './items';

export type ItemSteps = CommandResult<'item_steps'>;

let last: { key: string; answer: Promise<ItemSteps>; held: ItemSteps | null } | null = null;

/** The key of the item a lookup starts from: the same key asks the same question. */
export function stepsKey(item: DisplayItem, version: string): string {
  if (item.type !== 'Verse') return itemKey(item);
  const verse = item.data;
  return `${itemKey(item)}|${verse.split_index ?? ''}|${verse.version || version}`;
}

/** A verse without a version is read in the console's. */
function inVersion(item: DisplayItem, version: string): DisplayItem {
  return item.type === 'Verse' && !item.data.version ? { type: 'Verse', data: { ...item.data, version } } : item;
}

/** The steps from `item` (a part of a verse is cut again from the stored verse). A failed
 *  lookup is asked again next time. */
export function itemSteps(item: DisplayItem, version: string): Promise<ItemSteps> {
  const key = stepsKey(item, version);
  if (last?.key === key) return last.answer;
  const entry = {
    key,
    answer: invoke('item_steps', { item: inVersion(item, version) }),
    held: null as ItemSteps | null,
  };
  last = entry;
  entry.answer.then(
    (steps) => {
      entry.held = steps;
    },
    () => {
      if (last === entry) last = null;
    },
  );
  return entry.answer;
}

/** The steps from `item` once the back end has answered; null before then. */
export function heldSteps(item: DisplayItem | null, version: string): ItemSteps | null {
  return item && last?.key === stepsKey(item, version) ? last.held : null;
}

/** Forgets the shared answer (tests, between cases). */
export function forgetNextVerse(): void {
  last = null;
}
