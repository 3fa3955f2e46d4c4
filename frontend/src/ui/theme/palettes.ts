// The audience colour themes: one palette table for every picture the audience sees.
import type { PresentationSettings } from '../../store/backend';

export interface Palette {
  background: string;
  verseText: string;
  referenceText: string;
  waitingText: string;
}

export interface Theme {
  id: string;
  label: string;
  palette: Palette;
}

export const THEMES: readonly Theme[] = [
  {
    id: 'dark',
    label: 'Classic Dark',
    palette: { background: '#000000', verseText: '#ffffff', referenceText: '#f59e0b', waitingText: '#3f3f46' },
  },
  {
    id: 'light',
    label: 'Light',
    palette: { background: '#f8fafc', verseText: '#0f172a', referenceText: '#b45309', waitingText: '#94a3b8' },
  },
  {
    id: 'navy',
    label: 'Navy',
    palette: { background: '#0a1628', verseText: '#e2e8f0', referenceText: '#60a5fa', waitingText: '#334155' },
  },
  {
    id: 'maroon',
    label: 'Maroon',
    palette: { background: '#1a0505', verseText: '#fef2f2', referenceText: '#f87171', waitingText: '#7f1d1d' },
  },
  {
    id: 'forest',
    label: 'Forest',
    palette: { background: '#051a0a', verseText: '#f0fdf4', referenceText: '#4ade80', waitingText: '#14532d' },
  },
  {
    id: 'slate',
    label: 'Slate',
    palette: { background: '#1e2a3a', verseText: '#cbd5e1', referenceText: '#94a3b8', waitingText: '#334155' },
  },
];

/** The palette a theme id names ("dark" for an unknown one), without overrides. */
export function paletteOf(themeId: string | null | undefined): Palette {
  return (THEMES.find((theme) => theme.id === themeId) ?? THEMES[0]).palette;
}

/** The palette with the settings' custom colours merged over it by member name. */
export function settingsPalette(settings: Pick<PresentationSettings, 'theme' | 'custom_theme_colors'>): Palette {
  const base = paletteOf(settings.theme);
  const custom = (settings.custom_theme_colors ?? {}) as Record<string, unknown>;
  const merged = { ...base };
  for (const key of Object.keys(base) as Array<keyof Palette>) {
    if (typeof custom[key] === 'string') merged[key] = custom[key] as string;
  }
  return merged;
}
