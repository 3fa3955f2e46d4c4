// The scenes workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'scenes',
  labelKey: 'ws.scenes',
  group: null,
  icon: 'scenes',
  layout: 'fill',
  load: () => import('../WorkspacePlaceholder'),
};
