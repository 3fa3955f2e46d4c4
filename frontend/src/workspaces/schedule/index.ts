// The service-plan workspace.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'schedule',
  labelKey: 'ws.schedule',
  group: 'prepare',
  icon: 'calendar',
  layout: 'scroll',
  load: () => import('./ScheduleView'),
};
