// The songs workspace: the song library, the runner, the editor and the import panel.
import type { WorkspaceDefinition } from '../types';
import { songsListeners } from './listeners';
import { RUNNER_ACTIONS } from './runnerKeys';

export const workspace: WorkspaceDefinition = {
  id: 'songs',
  labelKey: 'ws.songs',
  group: 'prepare',
  icon: 'music',
  layout: 'scroll',
  load: () => import('./SongsTab'),
  listeners: songsListeners,
  actions: RUNNER_ACTIONS,
};
