// The props workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'props',
  labelKey: 'ws.props',
  group: null,
  shortcut: 'F7',
  icon: 'tools',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
};
