// The Scripture workspace: quick picker, manual selection and chapter reader.
import type { WorkspaceDefinition } from '../types';

export const workspace: WorkspaceDefinition = {
  id: 'bible',
  labelKey: 'ws.bible',
  group: 'prepare',
  icon: 'book',
  layout: 'fill',
  load: () => import('./BibleTab'),
};
