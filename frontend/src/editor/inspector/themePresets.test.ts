import { describe, expect, it } from 'vitest';
import type { JsonValue } from '../../generated/contract';
import { mergeTheme, presetActive, themeFields, THEME_PRESETS } from './themePresets';

const preset = (id: string) => THEME_PRESETS.find((one) => one.id === id)!;
const activeIds = (theme: JsonValue | null) =>
  THEME_PRESETS.filter((one) => presetActive(theme, one)).map((one) => one.id);

describe('presetActive', () => {
  it.each<[string, JsonValue | null, string[]]>([
    ['no theme: the stand-in colours are Midnight', null, ['midnight']],
    ['a theme without colours likewise', { name: 'Bare' }, ['midnight']],
    ['both colours of Royal', { accentColor: '#a78bfa', textColor: '#ffffff' }, ['royal']],
    ['the same in capitals', { accentColor: '#A78BFA', textColor: '#FFFFFF' }, ['royal']],
    ['only the accent matches', { accentColor: '#a78bfa', textColor: '#000000' }, []],
    ['only the text matches, the accent missing', { textColor: '#e0f2fe' }, []],
    ['the default theme matches none', { accentColor: '#f59e0b', textColor: '#ffffff' }, []],
  ])('%s', (_, theme, expected) => {
    expect(activeIds(theme)).toEqual(expected);
  });

  it('holds the six presets of the table', () => {
    expect(THEME_PRESETS.map((one) => [one.id, one.fontFamily, one.fontSize, one.background])).toEqual([
      ['midnight', 'Inter', 32, '#0b1117'],
      ['ivory', 'Georgia', 32, '#faf6ee'],
      ['royal', 'Georgia', 34, '#1e1b4b'],
      ['forest', 'Arial', 30, '#0f2419'],
      ['clay', 'Arial', 32, '#efe4d4'],
      ['ocean', 'Arial', 32, '#0c1f3d'],
    ]);
    expect(presetActive({ accentColor: preset('clay').accentColor, textColor: '#3b2a1e' }, preset('clay'))).toBe(true);
  });
});

describe('mergeTheme', () => {
  it('merges into the deck theme and keeps everything else', () => {
    const theme = { id: 't1', name: 'Mine', textColor: '#111111', titleStyle: { fontSize: 60 } };
    expect(mergeTheme(theme, { accentColor: '#123456' })).toEqual({ ...theme, accentColor: '#123456' });
    expect(theme).not.toHaveProperty('accentColor');
  });

  it('starts a deck without a theme from the default theme', () => {
    const merged = mergeTheme(null, { defaultFontSize: 40 }) as Record<string, unknown>;
    expect(merged).toMatchObject({
      name: 'Default',
      defaultFontFamily: 'Arial',
      defaultFontSize: 40,
      textColor: '#ffffff',
      accentColor: '#f59e0b',
      background: { type: 'color', value: '#1a1a2e' },
    });
    expect(typeof merged.id).toBe('string');
  });
});

describe('themeFields', () => {
  it('shows the defaults for what the theme lacks', () => {
    expect(themeFields(null)).toEqual({
      fontFamily: 'Arial',
      fontSize: 32,
      textColor: '#ffffff',
      accentColor: '#f59e0b',
    });
    expect(themeFields({ defaultFontFamily: 'Georgia', defaultFontSize: 40, textColor: '#000000' })).toEqual({
      fontFamily: 'Georgia',
      fontSize: 40,
      textColor: '#000000',
      accentColor: '#f59e0b',
    });
  });
});
