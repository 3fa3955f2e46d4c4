// The studio workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';
import { studioListeners } from './listeners';

export const workspace: WorkspaceDefinition = {
  id: 'studio',
  labelKey: 'ws.studio',
  group: 'prepare',
  icon: 'presentation',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
  listeners: studioListeners,
};
