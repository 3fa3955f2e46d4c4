// The Scripture workspace: quick picker, manual selection and chapter reader.
import type { WorkspaceDefinition } from '../types';
import { startBibleNavigation } from './navigation';
import { followScriptureOpening } from './openFocus';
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
  effects: () => {
    const stops = [startBibleNavigation(), followScriptureOpening()];
    return () => stops.forEach((stop) => stop());
  },
  planCandidate: biblePlanCandidate,
};
