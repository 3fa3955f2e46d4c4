// The recordings workspace: the recorder and the recordings folder.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'recordings',
  labelKey: 'ws.recordings',
  group: 'more',
  icon: 'record',
  layout: 'scroll',
  load: () => import('./RecordingsTab'),
};
