// The lt-designer workspace: the lower-third template designer.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { ltDesignerListeners } from './listeners';
import { createLtDesignerSlice } from './slice';

export const workspace: WorkspaceDefinition = {
  id: 'lt-designer',
  labelKey: 'ws.lt-designer',
  group: 'more',
  icon: 'type',
  layout: 'fill',
  load: () => import('./LtDesignerTab'),
  slice: createLtDesignerSlice,
  listeners: ltDesignerListeners,
};
