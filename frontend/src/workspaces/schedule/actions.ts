// Saving the service plan. A plan that failed to load is never saved over the
// stored one; a successful save also removes the crash-recovery record and, when
// asked, says "Service saved".
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { readScheduleEntries } from '../../store/hydration';
import { newUuid } from '../../store/items';
import { clearRecoveryRecord } from '../../store/persistence';
import { saveWholeList } from '../../store/wholeLists';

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

/** Opens a saved service in place of the open plan, which is saved first (when it loaded) so
 *  nothing of it is lost; the next start opens the service opened here. */
export async function openSavedService(serviceId: string): Promise<boolean> {
  const state = consoleStore.getState();
  if (serviceId === state.activeServiceId) return true;
  if (state.listLoad.schedule === 'loaded' && !(await savePlan(false))) return false;
  try {
    const service = await invoke('load_service', { id: serviceId });
    consoleStore.getState().openService(serviceId, readScheduleEntries(service));
    consoleStore.getState().setListLoad('schedule', null);
    return true;
  } catch (error) {
    consoleStore.getState().setBackendError(`Open service failed: ${messageOf(error)}`);
    return false;
  }
}

/** Saves a new empty service under `name` and opens it. */
export async function createService(name: string): Promise<boolean> {
  const trimmed = name.trim();
  if (!trimmed) return false;
  const state = consoleStore.getState();
  if (state.listLoad.schedule === 'loaded' && !(await savePlan(false))) return false;
  const service = { id: newUuid(), name: trimmed, items: [] };
  try {
    await invoke('save_service', { schedule: service });
    consoleStore.getState().setServices(await invoke('list_services'));
    consoleStore.getState().openService(service.id, []);
    consoleStore.getState().setListLoad('schedule', null);
    consoleStore.getState().setNewServiceName('');
    return true;
  } catch (error) {
    consoleStore.getState().setBackendError(`Create service failed: ${messageOf(error)}`);
    return false;
  }
}
