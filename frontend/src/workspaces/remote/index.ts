// The remote workspace: the remote control's switch, pairing and paired devices.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'remote',
  labelKey: 'ws.remote',
  group: 'more',
  icon: 'phone',
  layout: 'scroll',
  load: () => import('./RemoteTab'),
};
