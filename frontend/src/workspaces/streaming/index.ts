// The streaming workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'streaming',
  labelKey: 'ws.streaming',
  group: 'more',
  icon: 'radio',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
};
