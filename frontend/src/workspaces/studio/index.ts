// The studio workspace: the presentation library, the selected deck's slides and
// the doors to the slide editor.
import { lazy } from 'react';
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { studioListeners } from './listeners';
import { studioPlanCandidate } from './planCandidate';

export const workspace: WorkspaceDefinition = {
  id: 'studio',
  labelKey: 'ws.studio',
  group: 'prepare',
  icon: 'presentation',
  layout: 'scroll',
  load: () => import('./StudioTab'),
  // A large module the operator opens mid-service, often for the first time then.
  prefetch: true,
  listeners: studioListeners,
  planCandidate: studioPlanCandidate,
  hosts: [lazy(() => import('../../editor/SlideEditorHost').then((module) => ({ default: module.SlideEditorHost })))],
};
