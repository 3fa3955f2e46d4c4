// Saving the service plan. A plan that failed to load is never saved over the
// stored one; a successful save also removes the crash-recovery record and, when
// asked, says "Service saved". The console's plan operations and the plan workspace
// both save through here.
import { messageOf } from './backend';
import { consoleStore } from './consoleStore';
import { clearRecoveryRecord } from './persistence';
import { saveWholeList } from './wholeLists';

export async function savePlan(showToast = true): Promise<boolean> {
  const state = consoleStore.getState();
  if (state.busyActions.includes('save')) return false;
  const service = state.services.find((known) => known.id === state.activeServiceId);
  const schedule = {
    id: state.activeServiceId,
    name: service?.name || 'Service',
    items: state.scheduleEntries,
  };
  state.setBusyAction('save', true);
  state.setSaveState('saving');
  try {
    await saveWholeList('schedule', { schedule });
    consoleStore.getState().markPlanSaved(schedule.id, schedule.items.length);
    await clearRecoveryRecord().catch(() => {});
    if (showToast) consoleStore.getState().setToast('Service saved');
    return true;
  } catch (error) {
    consoleStore.getState().setSaveState('failed');
    state.setBackendError(`Save service failed: ${messageOf(error)}`);
    return false;
  } finally {
    consoleStore.getState().setBusyAction('save', false);
  }
}
