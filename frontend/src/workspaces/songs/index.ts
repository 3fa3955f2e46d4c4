// The songs workspace. Its own views come in a later version; until then
// the console shows the workspace placeholder.
import type { WorkspaceDefinition } from '../types';
import { songsListeners } from './listeners';

export const workspace: WorkspaceDefinition = {
  id: 'songs',
  labelKey: 'ws.songs',
  group: 'prepare',
  icon: 'music',
  layout: 'scroll',
  load: () => import('../WorkspacePlaceholder'),
  listeners: songsListeners,
};
