// What a library workspace does with a display item: stage it, send it live or add it
// to the plan. The host may hand its own; by default the console's action door runs.
import { runAction } from '../shell/actions';
import { addToSchedule } from '../shell/liveActions';
import type { DisplayItem } from '../store/backend';

export interface ItemDoors {
  onStage(item: DisplayItem): unknown;
  onLive(item: DisplayItem): unknown;
  onAddToSchedule(item: DisplayItem): unknown;
}

export const DEFAULT_DOORS: ItemDoors = {
  onStage: (item) => runAction('stageItem', 'button', item),
  onLive: (item) => runAction('sendItemLive', 'button', item),
  onAddToSchedule: (item) => addToSchedule(item),
};

/** A workspace's props: its id and, optionally, the host's own doors. */
export type WorkspaceItemProps = { id?: string } & Partial<ItemDoors>;

/** The doors the host gave, the console's for the rest. */
export const doorsOf = (props: Partial<ItemDoors>): ItemDoors => ({
  onStage: props.onStage ?? DEFAULT_DOORS.onStage,
  onLive: props.onLive ?? DEFAULT_DOORS.onLive,
  onAddToSchedule: props.onAddToSchedule ?? DEFAULT_DOORS.onAddToSchedule,
});
