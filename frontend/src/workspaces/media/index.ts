// The media workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';
import { mediaListeners } from './listeners';

export const workspace: WorkspaceDefinition = {
  id: 'media',
  labelKey: 'ws.media',
  group: 'prepare',
  icon: 'image',
  layout: 'padded',
  load: () => import('../WorkspacePlaceholder'),
  listeners: mediaListeners,
};
