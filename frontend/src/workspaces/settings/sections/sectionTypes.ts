// What every display section receives from the Settings page.
import type { SettingsView } from './displayRules';

export interface SectionProps {
  settings: SettingsView;
  /** The page's debounced save; resolves once the save carrying this record has completed. */
  update(next: SettingsView): Promise<void>;
}

/** How often an open section asks for the monitors again. */
export const MONITOR_POLL_MS = 2500;
