// The props workspace: the persistent props panel on its own (F7).
import type { WorkspaceDefinition } from '../../shell/workspaceTable';

export const workspace: WorkspaceDefinition = {
  id: 'props',
  labelKey: 'ws.props',
  group: null,
  icon: 'tools',
  layout: 'scroll',
  load: () => import('./PropsWorkspace'),
};
