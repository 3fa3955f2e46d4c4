// The recordings workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'recordings',
  labelKey: 'ws.recordings',
  group: 'more',
  icon: 'record',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
};
