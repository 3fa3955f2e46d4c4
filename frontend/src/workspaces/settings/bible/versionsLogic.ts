// The translation choices of the Bible settings: which codes are enabled, which
// one is the default shown, and the record after a code is switched on or off.
import type { PresentationSettings } from '../../../store/backend';

export const DEFAULT_TAG_FONT_SIZE = 24;
export const DEFAULT_TAG_FONT_FAMILY = 'Arial, sans-serif';

export const enabledVersions = (available: readonly string[], disabled: readonly string[]): string[] =>
  available.filter((code) => !disabled.includes(code));

/** The default translation shown: the stored one when enabled, else the first enabled, else none. */
export function shownDefault(enabled: readonly string[], stored: string): string {
  return enabled.includes(stored) ? stored : (enabled[0] ?? '');
}

/** The list of disabled codes after a click on one code's button. */
export function toggleDisabled(disabled: readonly string[], code: string): string[] {
  return disabled.includes(code) ? disabled.filter((item) => item !== code) : [...disabled, code];
}

export type BibleSettingsFields = Pick<
  PresentationSettings,
  'default_bible_version' | 'disabled_bible_versions' | 'version_font_size' | 'version_color' | 'version_font_family'
>;

/** The Bible fields of a settings record, with their documented defaults. */
export function bibleFields(settings: PresentationSettings): BibleSettingsFields {
  // A record from an older core may lack any of these members.
  const record: Partial<PresentationSettings> = settings;
  return {
    default_bible_version: record.default_bible_version ?? '',
    disabled_bible_versions: Array.isArray(record.disabled_bible_versions) ? record.disabled_bible_versions : [],
    version_font_size: record.version_font_size ?? DEFAULT_TAG_FONT_SIZE,
    version_color: record.version_color ?? '',
    version_font_family: record.version_font_family || DEFAULT_TAG_FONT_FAMILY,
  };
}

/** Megabytes shown for a byte count, rounded. */
export const megabytes = (bytes: number): number => Math.round(bytes / 1024 / 1024);
