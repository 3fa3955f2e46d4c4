// The live canvas as the console mounts it: its take, stage and clear buttons run
// through the action door (so a click take is guarded and measured like a key
// take), and its plan edits go through the live actions, which save the plan.
import { runAction } from '../../shell/actions';
import { applyScene } from '../../shell/sceneActions';
import { addToSchedule, removeScheduleEntry, updateSettings } from '../../shell/liveActions';
import { LiveCanvas } from './LiveCanvas';

export function ConsoleLiveCanvas() {
  return (
    <LiveCanvas
      goLive={() => runAction('goLive', 'button')}
      clearStaged={() => runAction('clearStaged', 'button')}
      clearLive={() => runAction('clearProgram', 'button')}
      updateSettings={updateSettings}
      stageItem={(item) => runAction('stageItem', 'button', item)}
      onAddToSchedule={(item) => addToSchedule(item)}
      onApplyScene={applyScene}
      onRemoveFromSchedule={removeScheduleEntry}
    />
  );
}
