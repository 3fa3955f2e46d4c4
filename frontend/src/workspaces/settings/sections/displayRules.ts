// The rules the display sections follow, kept apart from the views so that
// they can be checked without a page: monitor signatures, the overflow
// output, the branding mode, theme overrides and background choices.
import type { MonitorInfo, PresentationSettings as SettingsRecord, ThemeColors } from '../../../generated/contract';
import type { OutputConfig, OutputState } from '../../../store/backend';
import { paletteOf, type Palette } from '../../../ui/theme/palettes';

/**
 * The settings as the sections read them: every member may be absent (the
 * console's mirror starts from a short default record) and a left-out
 * optional member comes back from the core as null.
 */
export type SettingsView = Partial<SettingsRecord>;

/** One text per monitor, sorted, so that the order of listing does not matter. */
export function monitorSignature(monitors: readonly MonitorInfo[]): string {
  return monitors
    .map((m) => `${m.name}:${m.width}x${m.height}@${m.x},${m.y}`)
    .sort()
    .join('|');
}

/** Whether a new list of monitors is to re-place the windows: never the first list after opening. */
export function monitorsChanged(previous: string, next: string): boolean {
  return previous !== '' && previous !== next;
}

export function monitorLabel(monitor: MonitorInfo): string {
  return `${monitor.name} — ${monitor.width}×${monitor.height}`;
}

export function findOverflow(outputs: readonly OutputConfig[]): OutputConfig | undefined {
  return outputs.find((config) => config.id === 'overflow' || config.window_label === 'overflow');
}

export function overflowVisible(config: OutputConfig, states: Record<string, OutputState>): boolean {
  const state = states[config.id];
  if (state) return state.visible === true;
  return config.visible === true;
}

export function monitorNameOf(config: OutputConfig): string | null {
  return typeof config.monitor_name === 'string' ? config.monitor_name : null;
}

/** The list of configurations with the overflow's monitor changed (left out for automatic). */
export function withOverflowMonitor(
  outputs: readonly OutputConfig[],
  overflowId: string,
  name: string | null,
): OutputConfig[] {
  return outputs.map((config) => {
    if (config.id !== overflowId) return config;
    const next: OutputConfig = { ...config };
    if (name === null) delete next.monitor_name;
    else next.monitor_name = name;
    return next;
  });
}

/** A copy of the record with one member set, or left out when the value is undefined. */
export function withMember<K extends keyof SettingsRecord>(
  settings: SettingsView,
  key: K,
  value: SettingsRecord[K] | undefined,
): SettingsView {
  const next: SettingsView = { ...settings };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

export function withoutMembers(settings: SettingsView, keys: ReadonlyArray<keyof SettingsRecord>): SettingsView {
  const next: SettingsView = { ...settings };
  for (const key of keys) delete next[key];
  return next;
}

// ---- Theme ----

export function isCurrentTheme(settings: SettingsView, themeId: string): boolean {
  return settings.theme === themeId && !settings.custom_theme_colors;
}

/**
 * The custom colours after one change: the current theme's palette, then the
 * custom colours already set, then the changed member. The names are the
 * palette's, which are also the record's, so the colours survive a save.
 */
export function withThemeOverride(
  settings: SettingsView,
  member: 'background' | 'verseText' | 'referenceText',
  color: string,
): ThemeColors {
  return { ...paletteOf(settings.theme), ...(settings.custom_theme_colors ?? {}), [member]: color };
}

/** The theme's palette with the custom colours laid over it by member name. */
export function effectivePalette(settings: SettingsView): Palette {
  return { ...paletteOf(settings.theme), ...(settings.custom_theme_colors ?? {}) };
}

/** The colour a theme override picker shows. */
export function overrideColor(settings: SettingsView, member: 'background' | 'verseText' | 'referenceText'): string {
  return settings.custom_theme_colors?.[member] ?? paletteOf(settings.theme)[member];
}

const VIDEO_EXTENSIONS = /\.(mp4|webm|mov|mkv|avi|m4v)$/i;

export function isVideoPath(path: string | null | undefined): boolean {
  return typeof path === 'string' && VIDEO_EXTENSIONS.test(path);
}

// ---- Branding ----

export type BrandingMode = 'off' | 'splash' | 'persistent' | 'corner';
export type LogoKind = 'text' | 'image' | 'video';

// A member is set when the record holds a text for it, an empty one included,
// so that clearing the text field does not switch the logo off under the typist.
function isSet(value: string | null | undefined): boolean {
  return typeof value === 'string';
}

export function brandingMode(settings: SettingsView): BrandingMode {
  if (settings.show_background_logo === true) {
    return settings.auto_clear_background_logo === false ? 'persistent' : 'splash';
  }
  return isSet(settings.logo_path) || isSet(settings.logo_text) ? 'corner' : 'off';
}

/** The mode shown: the record's, except that an "off" record shows the mode last pressed. */
export function shownBrandingMode(settings: SettingsView, lastPressed: BrandingMode): BrandingMode {
  const mode = brandingMode(settings);
  return mode === 'off' ? lastPressed : mode;
}

export function withBrandingMode(settings: SettingsView, mode: BrandingMode): SettingsView {
  switch (mode) {
    case 'off':
      return {
        ...withoutMembers(settings, ['logo_path', 'logo_text', 'background_logo_path', 'background_logo_text']),
        show_background_logo: false,
      };
    case 'corner':
      return { ...settings, show_background_logo: false };
    case 'splash':
      return { ...settings, show_background_logo: true, auto_clear_background_logo: true };
    case 'persistent':
      return { ...settings, show_background_logo: true, auto_clear_background_logo: false };
  }
}

/**
 * The kind of a logo: text when a text is set, video or image by the path,
 * else the kind last pressed (text at first), so that pressing "Image" on an
 * empty logo opens the picker instead of falling back to text.
 */
export function logoKind(
  text: string | null | undefined,
  path: string | null | undefined,
  pressed: LogoKind = 'text',
): LogoKind {
  if (isSet(text)) return 'text';
  if (isVideoPath(path)) return 'video';
  if (isSet(path) && path !== '') return 'image';
  return pressed;
}
