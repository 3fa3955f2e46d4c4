// The console's scene operations: save, delete, apply and capture a scene, and add
// a scene to the service plan. Like the other live actions each writes the store
// where it can, puts the old values back when the command fails and shows the
// failure as "<action> failed: <sentence>".
import type { SceneCompositionData } from '../generated/contract';
import { invoke, messageOf, type DisplayItem, type Scene } from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import type { LiveFields } from '../store/liveSlice';
import { addToSchedule } from './liveActions';

const get = () => consoleStore.getState();

function report(prefix: string, error: unknown): void {
  get().setBackendError(`${prefix}${messageOf(error)}`);
}

/** The composition a scene puts on air: its zones (none when it has no layout). */
export function sceneComposition(scene: Pick<Scene, 'id' | 'name' | 'layout'>): DisplayItem {
  const data: SceneCompositionData = { scene_id: scene.id, name: scene.name, zones: scene.layout?.zones ?? [] };
  return { type: 'SceneComposition', data };
}

/** Stores a scene; the stored record replaces the one with its id or joins the end of the list. */
export async function saveScene(scene: Scene): Promise<boolean> {
  try {
    const stored = await invoke('save_scene', { scene });
    get().upsertScene(stored);
    get().setToast(`Scene "${stored.name}" saved`);
    return true;
  } catch (error) {
    report('Save scene failed: ', error);
    return false;
  }
}

export async function deleteScene(id: string): Promise<boolean> {
  const before = get().scenes;
  get().setScenes(before.filter((known) => known.id !== id));
  try {
    await invoke('delete_scene', { id });
    return true;
  } catch (error) {
    // Only the deleted scene comes back, in its place; scenes saved meanwhile stay.
    const index = before.findIndex((known) => known.id === id);
    const removed = before[index];
    if (removed) get().reinsertScene(removed, index);
    report('Delete scene failed: ', error);
    return false;
  }
}

/** Applies a stored scene; the store takes what the back end put on air. */
export async function applyScene(id: string): Promise<boolean> {
  try {
    const applied = await invoke('apply_scene', { id });
    const zones = applied.layout?.zones ?? [];
    const live: Partial<LiveFields> =
      zones.length > 0 ? { liveItem: sceneComposition(applied) } : applied.camera ? { liveItem: applied.camera } : {};
    const lowerThird = applied.lower_third_data
      ? {
          ltVisible: true,
          currentLowerThird: {
            data: applied.lower_third_data,
            template: applied.lower_third_template ?? get().ltTemplate,
          },
        }
      : { ltVisible: false, currentLowerThird: null };
    get().updateLive({ settings: applied.settings, propItems: applied.props ?? [], ...live, ...lowerThird });
    get().setToast(`Scene "${applied.name}" applied`);
    return true;
  } catch (error) {
    report('Apply scene failed: ', error);
    return false;
  }
}

/** Captures the primary output as a new scene, with the live camera when one is live. */
export async function captureScene(name: string): Promise<boolean> {
  const live = get().liveItem;
  try {
    const captured = await invoke('capture_scene', { name, camera: live?.type === 'Camera' ? live : null });
    get().setScenes([...get().scenes, captured]);
    get().setToast(`Captured scene "${captured.name}"`);
    return true;
  } catch (error) {
    report('Capture scene failed: ', error);
    return false;
  }
}

/** Adds the scene's composition to the service plan, remembering which scene it came from. */
export async function addSceneToPlan(scene: Scene): Promise<boolean> {
  return addToSchedule(sceneComposition(scene), scene.id);
}
