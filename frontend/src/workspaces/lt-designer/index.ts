// The lt-designer workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'lt-designer',
  labelKey: 'ws.lt-designer',
  group: 'more',
  shortcut: 'F5',
  icon: 'type',
  layout: 'fill',
  load: () => import('../WorkspacePlaceholder'),
};
