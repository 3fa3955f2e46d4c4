// The remote workspace: the remote control's switch, pairing and paired devices.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { REMOTE_ACTIONS } from './remoteActions';
import { remoteListeners, startRemoteStatus } from './remoteStatus';
import { createRemoteSlice } from './slice';

export const workspace: WorkspaceDefinition = {
  id: 'remote',
  labelKey: 'ws.remote',
  group: 'more',
  icon: 'phone',
  layout: 'scroll',
  load: () => import('./RemoteTab'),
  slice: createRemoteSlice,
  listeners: remoteListeners,
  effects: startRemoteStatus,
  actions: REMOTE_ACTIONS,
};
