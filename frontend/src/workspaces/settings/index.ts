// The Settings workspace: groups, search, language and the sections of each category.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'settings',
  labelKey: 'ws.settings',
  group: 'more',
  shortcut: 'F9',
  icon: 'settings',
  layout: 'fill',
  load: () => import('./SettingsTab'),
};
