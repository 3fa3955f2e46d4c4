// The Settings workspace: groups, search, language and the sections of each category.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';

export const workspace: WorkspaceDefinition = {
  id: 'settings',
  labelKey: 'ws.settings',
  group: 'more',
  icon: 'settings',
  layout: 'fill',
  load: () => import('./SettingsTab'),
};
