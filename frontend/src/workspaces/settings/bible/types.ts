// What a Bible settings section is given by the Settings page.
import type { PresentationSettings } from '../../../store/backend';

export interface SettingsSectionProps {
  /** Takes a whole new settings record; the page saves it 350 ms after the last change. */
  update(settings: PresentationSettings): void;
}
