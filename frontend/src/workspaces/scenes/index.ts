// The scenes workspace: the scenes panel over the whole work area.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';

export const workspace: WorkspaceDefinition = {
  id: 'scenes',
  labelKey: 'ws.scenes',
  group: null,
  icon: 'scenes',
  layout: 'fill',
  load: () => import('./ScenesPanel'),
};
