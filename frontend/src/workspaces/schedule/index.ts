// The service-plan workspace.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { scheduleListeners } from './listeners';
import { createScheduleSlice } from './slice';

export const workspace: WorkspaceDefinition = {
  id: 'schedule',
  labelKey: 'ws.schedule',
  group: 'prepare',
  icon: 'calendar',
  layout: 'scroll',
  load: () => import('./ScheduleView'),
  slice: createScheduleSlice,
  listeners: scheduleListeners,
};
