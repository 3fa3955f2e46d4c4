// The lt-designer workspace: the lower-third template designer.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'lt-designer',
  labelKey: 'ws.lt-designer',
  group: 'more',
  shortcut: 'F5',
  icon: 'type',
  layout: 'fill',
  load: () => import('./LtDesignerTab'),
};
