// The one table of workspaces, in rail order: the window's start hands it to the
// console shell and builds the store and the listeners from it.
import { workspace as bible } from './bible';
import { workspace as diagnostics } from './diagnostics';
import { workspace as ltDesigner } from './lt-designer';
import { workspace as media } from './media';
import { workspace as props } from './props';
import { workspace as recordings } from './recordings';
import { workspace as remote } from './remote';
import { workspace as sceneBuilder } from './scene-builder';
import { workspace as scenes } from './scenes';
import { workspace as schedule } from './schedule';
import { workspace as settings } from './settings';
import { workspace as songs } from './songs';
import { workspace as streaming } from './streaming';
import { workspace as studio } from './studio';
import type { ListenerRow } from '../store/listenerTypes';
import type { Slice } from '../store/sliceTypes';
import { followWorkspaceOpening } from './openFocus';
import type { WorkspaceDefinition } from '../shell/workspaceTable';

export const WORKSPACES: readonly WorkspaceDefinition[] = [
  bible,
  songs,
  media,
  studio,
  schedule,
  ltDesigner,
  sceneBuilder,
  recordings,
  streaming,
  remote,
  diagnostics,
  settings,
  props,
  scenes,
];

/** The workspaces' own slices, which the store adds to its core ones. */
export const workspaceSlices = (): Slice<object>[] => WORKSPACES.flatMap((workspace) => workspace.slice ?? []);

/** The workspaces' listener rows, which join the core ones in the hydrated windows. */
export const workspaceListeners = (): ListenerRow[] => WORKSPACES.flatMap((workspace) => workspace.listeners ?? []);

/** Starts every workspace's effects; returns one stop for all. */
export function startWorkspaceEffects(): () => void {
  const stops = [
    followWorkspaceOpening(),
    ...WORKSPACES.flatMap((workspace) => (workspace.effects ? [workspace.effects()] : [])),
  ];
  return () => stops.forEach((stop) => stop());
}
