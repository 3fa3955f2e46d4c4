// The console's props actions: every change writes the whole list to the store at
// once and to the back end; when the back end refuses, the list from before comes back.
import { invoke, invokeShell, messageOf, type PropItem } from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import { newUuid } from '../store/items';
import { newClockProp, newImageProp, PROP_IMAGE_FILTER, propImagePath } from '../live/dock/propEdits';

const get = () => consoleStore.getState();

export async function updateProps(props: PropItem[]): Promise<boolean> {
  const before = get().propItems;
  get().setPropItems(props);
  try {
    await invoke('set_props', { props });
    return true;
  } catch (error) {
    // A later edit that already replaced this list keeps its own; only this call's list goes back.
    if (get().propItems === props) get().setPropItems(before);
    get().setBackendError(`Failed to update props: ${messageOf(error)}`);
    return false;
  }
}

/** An image prop for a file chosen in the shell's open dialog; null when the operator cancelled. */
export async function chooseImageProp(): Promise<PropItem | null> {
  let chosen: string | string[] | null;
  try {
    chosen = await invokeShell('plugin:dialog|open', {
      multiple: false,
      directory: false,
      filters: [PROP_IMAGE_FILTER],
    });
  } catch (error) {
    get().setBackendError(`Failed to update props: ${messageOf(error)}`);
    return null;
  }
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (typeof path !== 'string' || path === '') return null;
  return newImageProp(newUuid(), propImagePath(path, get().appDataDir));
}

export const newClock = (): PropItem => newClockProp(newUuid());
