// The deck theme as the inspector edits it: field changes merged into the deck's
// theme (or a fresh default one when the deck has none) and the six fixed presets.
import type { DeckTheme, JsonValue } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { defaultTheme } from '../upgrade';

export interface ThemePreset {
  id: 'midnight' | 'ivory' | 'royal' | 'forest' | 'clay' | 'ocean';
  name: string;
  textColor: string;
  accentColor: string;
  fontFamily: string;
  fontSize: number;
  background: string;
}

export const THEME_PRESETS: readonly ThemePreset[] = [
  {
    id: 'midnight',
    name: 'Midnight',
    textColor: '#f5f5f7',
    accentColor: '#f7b500',
    fontFamily: 'Inter',
    fontSize: 32,
    background: '#0b1117',
  },
  {
    id: 'ivory',
    name: 'Ivory',
    textColor: '#1a1a2e',
    accentColor: '#b45309',
    fontFamily: 'Georgia',
    fontSize: 32,
    background: '#faf6ee',
  },
  {
    id: 'royal',
    name: 'Royal',
    textColor: '#ffffff',
    accentColor: '#a78bfa',
    fontFamily: 'Georgia',
    fontSize: 34,
    background: '#1e1b4b',
  },
  {
    id: 'forest',
    name: 'Forest',
    textColor: '#f0fdf4',
    accentColor: '#67d4c0',
    fontFamily: 'Arial',
    fontSize: 30,
    background: '#0f2419',
  },
  {
    id: 'clay',
    name: 'Clay',
    textColor: '#3b2a1e',
    accentColor: '#c2410c',
    fontFamily: 'Arial',
    fontSize: 32,
    background: '#efe4d4',
  },
  {
    id: 'ocean',
    name: 'Ocean',
    textColor: '#e0f2fe',
    accentColor: '#38bdf8',
    fontFamily: 'Arial',
    fontSize: 32,
    background: '#0c1f3d',
  },
];

// What a theme without its own colours is taken to be when presets are compared.
const MISSING_ACCENT = '#f7b500';
const MISSING_TEXT = '#f5f5f7';

const colour = (value: unknown, missing: string) => (typeof value === 'string' ? value : missing).toLowerCase();

/** A preset is the active one when the theme's accent and text colours both are its own. */
export function presetActive(theme: JsonValue | null, preset: ThemePreset): boolean {
  const record = isRecord(theme) ? theme : {};
  return (
    colour(record.accentColor, MISSING_ACCENT) === preset.accentColor.toLowerCase() &&
    colour(record.textColor, MISSING_TEXT) === preset.textColor.toLowerCase()
  );
}

/** The theme with a change merged in; a deck without a theme starts from the default one. */
export function mergeTheme(theme: DeckTheme | null, change: DeckTheme): DeckTheme {
  return { ...(isRecord(theme) ? theme : defaultTheme()), ...change };
}

/** The theme fields a preset sets. */
export const presetThemeChange = (preset: ThemePreset): DeckTheme => ({
  textColor: preset.textColor,
  accentColor: preset.accentColor,
  defaultFontFamily: preset.fontFamily,
  defaultFontSize: preset.fontSize,
});

export interface ThemeFields {
  fontFamily: string;
  fontSize: number;
  textColor: string;
  accentColor: string;
}

/** The theme's fields as the inspector shows them, with the defaults for missing ones. */
export function themeFields(theme: JsonValue | null): ThemeFields {
  const record = isRecord(theme) ? theme : {};
  const text = (value: unknown, fallback: string) => (typeof value === 'string' && value ? value : fallback);
  return {
    fontFamily: text(record.defaultFontFamily, 'Arial'),
    fontSize:
      typeof record.defaultFontSize === 'number' && Number.isFinite(record.defaultFontSize)
        ? record.defaultFontSize
        : 32,
    textColor: text(record.textColor, '#ffffff'),
    accentColor: text(record.accentColor, '#f59e0b'),
  };
}
