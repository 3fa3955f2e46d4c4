// The remote workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'remote',
  labelKey: 'ws.remote',
  group: 'more',
  icon: 'phone',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
};
