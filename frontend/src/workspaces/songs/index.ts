// The songs workspace: the song library, the runner, the editor and the import panel.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { songsListeners } from './listeners';
import { RUNNER_ACTIONS } from './runnerKeys';

export const workspace: WorkspaceDefinition = {
  id: 'songs',
  labelKey: 'ws.songs',
  group: 'prepare',
  icon: 'music',
  layout: 'scroll',
  load: () => import('./SongsTab'),
  // The library the operator opens mid-service, often for the first time then: its code is
  // read once the console is idle, so the first F2 draws the list without waiting for it.
  prefetch: true,
  listeners: songsListeners,
  actions: RUNNER_ACTIONS,
};
