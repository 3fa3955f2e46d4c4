// The live canvas as the console mounts it, bound to the console's live actions.
import type { DisplayItem } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { runAction } from '../../shell/actions';
import { applyScene } from '../../shell/sceneActions';
import { addToService, clearLive, clearStaged, stageItem, updateSettings } from '../../shell/liveActions';
import { LiveCanvas } from './LiveCanvas';

const addToPlan = (item: DisplayItem) => addToService(item, consoleStore.getState().activeServiceId);

function removeFromPlan(entryId: string): void {
  const { scheduleEntries, pushScheduleState } = consoleStore.getState();
  pushScheduleState(scheduleEntries.filter((entry) => entry.id !== entryId));
}

export function ConsoleLiveCanvas() {
  return (
    <LiveCanvas
      // Through the action door, so a button take is measured like a key take.
      goLive={() => runAction('goLive', 'button')}
      clearStaged={clearStaged}
      clearLive={clearLive}
      updateSettings={updateSettings}
      stageItem={stageItem}
      onAddToSchedule={addToPlan}
      onApplyScene={applyScene}
      onRemoveFromSchedule={removeFromPlan}
    />
  );
}
