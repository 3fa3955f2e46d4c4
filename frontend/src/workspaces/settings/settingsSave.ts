// The debounced settings save of the Settings page: sections hand in whole
// records; 350 ms after the last one the newest is saved.
import { invoke, liveArgs, messageOf, type PresentationSettings } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { SaveState } from '../../ui/components/SaveStatus';

export const SETTINGS_SAVE_DELAY_MS = 350;
export const SAVED_BADGE_MS = 1500;

/** Writes the store at once, then saves; puts the old record back when the save fails. */
export async function updateSettings(settings: PresentationSettings): Promise<void> {
  const before = consoleStore.getState().settings;
  consoleStore.getState().setSettings(settings);
  try {
    await invoke('save_settings', liveArgs.settings(settings));
  } catch (error) {
    consoleStore.getState().setSettings(before);
    consoleStore.getState().setBackendError(`Failed to save settings: ${messageOf(error)}`);
    throw error;
  }
}

export interface SettingsSaver {
  /**
   * Hands in a whole record. Resolves once the save that carries it has
   * completed (a later record folded into the same save counts), rejects when
   * that save failed; the page itself shows the failure.
   */
  update(settings: PresentationSettings): Promise<void>;
  cancel(): void;
}

export function createSettingsSaver(onState: (state: SaveState) => void, save = updateSettings): SettingsSaver {
  let latest: PresentationSettings | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let badge: ReturnType<typeof setTimeout> | null = null;
  // Callers waiting for the save that is still to come.
  let waiting: Array<{ resolve(): void; reject(error: unknown): void }> = [];
  return {
    update(settings: PresentationSettings) {
      latest = settings;
      onState('unsaved');
      if (timer !== null) clearTimeout(timer);
      const done = new Promise<void>((resolve, reject) => waiting.push({ resolve, reject }));
      // Nobody need listen: a failure is already on screen.
      done.catch(() => undefined);
      timer = setTimeout(async () => {
        timer = null;
        const record = latest;
        const carried = waiting;
        waiting = [];
        if (!record) return;
        onState('saving');
        try {
          await save(record);
          onState('saved');
          badge = setTimeout(() => onState('idle'), SAVED_BADGE_MS);
          carried.forEach((entry) => entry.resolve());
        } catch (error) {
          onState('failed');
          carried.forEach((entry) => entry.reject(error));
        }
      }, SETTINGS_SAVE_DELAY_MS);
      return done;
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      if (badge !== null) clearTimeout(badge);
      timer = null;
    },
  };
}
