// The diagnostics workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'diagnostics',
  labelKey: 'ws.diagnostics',
  group: 'more',
  icon: 'activity',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
};
