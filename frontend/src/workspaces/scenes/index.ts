// The scenes workspace: the scenes panel over the whole work area.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'scenes',
  labelKey: 'ws.scenes',
  group: null,
  icon: 'scenes',
  layout: 'fill',
  load: () => import('./ScenesPanel'),
};
