// The media workspace: the library grid, the inspector, and the camera desk at full size.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { mediaListeners } from './listeners';

export const workspace: WorkspaceDefinition = {
  id: 'media',
  labelKey: 'ws.media',
  group: 'prepare',
  icon: 'image',
  layout: 'padded',
  load: () => import('./MediaTab'),
  listeners: mediaListeners,
};
