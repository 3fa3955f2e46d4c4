// The streaming workspace: the destinations and the one broadcast to all of them.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { BROADCAST_ACTIONS } from './broadcastActions';

export const workspace: WorkspaceDefinition = {
  id: 'streaming',
  labelKey: 'ws.streaming',
  group: 'more',
  icon: 'radio',
  layout: 'scroll',
  load: () => import('./StreamerTab'),
  actions: BROADCAST_ACTIONS,
};
