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
  consoleStore.setState({ settings });
  try {
    await invoke('save_settings', liveArgs.settings(settings));
  } catch (error) {
    consoleStore.setState({ settings: before });
    consoleStore.getState().setBackendError(`Failed to save settings: ${messageOf(error)}`);
    throw error;
  }
}

export function createSettingsSaver(onState: (state: SaveState) => void, save = updateSettings) {
  let latest: PresentationSettings | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let badge: ReturnType<typeof setTimeout> | null = null;
  return {
    update(settings: PresentationSettings) {
      latest = settings;
      onState('unsaved');
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(async () => {
        timer = null;
        const record = latest;
        if (!record) return;
        onState('saving');
        try {
          await save(record);
          onState('saved');
          badge = setTimeout(() => onState('idle'), SAVED_BADGE_MS);
        } catch {
          onState('failed');
        }
      }, SETTINGS_SAVE_DELAY_MS);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      if (badge !== null) clearTimeout(badge);
      timer = null;
    },
  };
}
