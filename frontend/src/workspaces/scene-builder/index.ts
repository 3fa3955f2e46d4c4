// The scene-builder workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'scene-builder',
  labelKey: 'ws.scene-builder',
  group: 'more',
  icon: 'layers',
  layout: 'fill',
  load: () => import('../WorkspacePlaceholder'),
};
