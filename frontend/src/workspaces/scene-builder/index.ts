// The scene-builder workspace: composes a scene's zones on a 16:9 canvas.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';

export const workspace: WorkspaceDefinition = {
  id: 'scene-builder',
  labelKey: 'ws.scene-builder',
  group: 'more',
  icon: 'layers',
  layout: 'fill',
  load: () => import('./SceneBuilderHost'),
};
