// The Scripture workspace: quick picker, manual selection, chapter reader and the
// listening assistant's section.
import { AiScriptureProvider } from '../assistant/AiScriptureProvider';
import { ASSISTANT_ACTIONS } from '../assistant/assistantActions';
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { startBibleNavigation } from './navigation';
import { biblePlanCandidate } from './planCandidate';
import { createBibleSlice } from './slice';

export const workspace: WorkspaceDefinition = {
  id: 'bible',
  labelKey: 'ws.bible',
  group: 'prepare',
  icon: 'book',
  layout: 'fill',
  load: () => import('./BibleTab'),
  slice: createBibleSlice,
  effects: startBibleNavigation,
  planCandidate: biblePlanCandidate,
  // The assistant listens whichever workspace is shown; it reads the program-audio choice.
  actions: ASSISTANT_ACTIONS,
  innerProviders: [AiScriptureProvider],
};
