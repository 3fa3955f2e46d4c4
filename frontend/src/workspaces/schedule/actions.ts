// Opening and making saved services. The open plan is saved first (when it loaded), so
// nothing of it is lost.
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { readScheduleEntries } from '../../store/hydration';
import { newUuid } from '../../store/items';
import { savePlan } from '../../store/planSave';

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
