// The recordings workspace: the recorder and the recordings folder.
import type { WorkspaceDefinition } from '../../shell/workspaceTable';
import { ProgramAudioProvider } from './ProgramAudioProvider';
import { RecordingProvider } from './RecordingProvider';
import { RECORDER_ACTIONS } from './recorderActions';

export const workspace: WorkspaceDefinition = {
  id: 'recordings',
  labelKey: 'ws.recordings',
  group: 'more',
  icon: 'record',
  layout: 'scroll',
  load: () => import('./RecordingsTab'),
  providers: [ProgramAudioProvider, RecordingProvider],
  // Record and Stop & Save reach the recorder from every workspace.
  actions: RECORDER_ACTIONS,
};
