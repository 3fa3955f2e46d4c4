// The bible workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'bible',
  labelKey: 'ws.bible',
  group: 'prepare',
  shortcut: 'F1',
  icon: 'book',
  layout: 'padded',
  load: () => import('../WorkspacePlaceholder'),
};
