// The diagnostics workspace: readiness checks, running jobs and the computer's load.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { SystemDiagnosticsProvider } from './SystemDiagnosticsProvider';

export const workspace: WorkspaceDefinition = {
  id: 'diagnostics',
  labelKey: 'ws.diagnostics',
  group: 'more',
  icon: 'activity',
  layout: 'scroll',
  load: () => import('./SystemTab'),
  providers: [SystemDiagnosticsProvider],
};
