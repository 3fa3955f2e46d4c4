// The workspace table the console reads: each workspace's id, label, place in the
// navigation rail, icon, layout, the module that draws it (its key lives with the
// action that opens it), the store parts it owns (its slice, its listener rows and
// the effects it runs after start-up) and its own operator actions. The window's
// start hands the table in (installWorkspaces) before anything renders: the shell
// never imports a workspace, so the workspaces may import the shell's actions and
// keys without closing a circle.
import type { ComponentType, LazyExoticComponent, ReactNode } from 'react';
import type { Verse } from '../generated/contract';
import type { ActionRecord } from './actionDoor';
import type { DisplayItem } from '../store/backend';
import type { ConsoleState } from '../store/consoleStore';
import type { ListenerRow } from '../store/listenerTypes';
import type { Slice } from '../store/sliceTypes';
import type { TranslationKey } from '../ui/i18n/en';
import type { IconName } from '../ui/components/icons';

/** What the add-to-plan key adds while the workspace is in front: its selection. */
export interface PlanCandidate {
  available(state: ConsoleState): boolean;
  /** The selection as a plan item; null when it is gone. May reject with the back end's error. */
  choose(state: ConsoleState): Promise<DisplayItem | null>;
}

/** The console's own doors for a verse, which it hands every provider it is wrapped in:
 *  the listening assistant stages or sends the verses it hears through them. */
export interface ConsoleVerseDoors {
  stageVerse(verse: Verse): Promise<boolean>;
  sendLive(verse: Verse): Promise<boolean>;
}

/** A provider the console is wrapped in; those that need no verse door ignore them. */
export type ConsoleProvider = ComponentType<{ children: ReactNode } & ConsoleVerseDoors>;

export interface WorkspaceDefinition {
  id: string;
  labelKey: TranslationKey;
  group: 'prepare' | 'more' | null;
  icon: IconName;
  /** fill: no padding, no scroll; padded: 16 px, no scroll; scroll: 16 px and vertical scroll. */
  layout: 'fill' | 'padded' | 'scroll';
  load: () => Promise<{ default: ComponentType<{ id: string }> }>;
  /** Its module is read once the console is idle after start-up, so the first opening does not wait for it. */
  prefetch?: boolean;
  /** The workspace's own part of the store. */
  slice?: Slice<object>;
  /** Events the workspace follows in the hydrated windows. */
  listeners?: readonly ListenerRow[];
  /** Started once the console has its state; returns the stop. */
  effects?: () => () => void;
  /** Drawn by the console over every view whichever workspace is open (the studio's slide
   *  editor); each loads on first use, so the shell names none of them. */
  hosts?: readonly LazyExoticComponent<ComponentType>[];
  /** The workspace's own operator actions, by name: the key table and the shortcut sheet
   *  list their keys, and while one is enabled its keys go before the console's. */
  actions?: Readonly<Record<string, ActionRecord>>;
  /** Wrapped around the whole console, outermost first: what outlives the workspace's own
   *  view (a recording running, the readiness checks). */
  providers?: readonly ConsoleProvider[];
  /** Wrapped inside every workspace's `providers`, so it may read them: the listening
   *  assistant reads the program-audio choice. */
  innerProviders?: readonly ConsoleProvider[];
  /** What the add-to-plan key adds while this workspace is in front. */
  planCandidate?: PlanCandidate;
}

let installed: readonly WorkspaceDefinition[] | null = null;

/** Hands the console its workspaces, in rail order; the window's start calls it once. */
export function installWorkspaces(table: readonly WorkspaceDefinition[]): void {
  if (table.length === 0) throw new Error('The console needs at least one workspace.');
  installed = table;
}

/** The installed workspaces, in rail order. */
export function workspaceTable(): readonly WorkspaceDefinition[] {
  if (!installed) throw new Error('The console read its workspaces before the window start installed them.');
  return installed;
}

/** The workspace with `id`, or the first one for an id no workspace has. */
export function workspaceById(id: string): WorkspaceDefinition {
  const table = workspaceTable();
  return table.find((workspace) => workspace.id === id) ?? table[0];
}
