// The recordings workspace: the recorder and the recordings folder.
import type { WorkspaceDefinition } from '../types';
import { ProgramAudioProvider } from './ProgramAudioProvider';
import { RecordingProvider } from './RecordingProvider';

export const workspace: WorkspaceDefinition = {
  id: 'recordings',
  labelKey: 'ws.recordings',
  group: 'more',
  icon: 'record',
  layout: 'scroll',
  load: () => import('./RecordingsTab'),
  providers: [ProgramAudioProvider, RecordingProvider],
};
