import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import SettingsTab from '../workspaces/settings/SettingsTab';
import { filterCategories } from '../workspaces/settings/categories';
import { createSettingsSaver } from '../workspaces/settings/settingsSave';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { Button } from './components/Button';
import { en } from './i18n/en';
import { es } from './i18n/es';
import { fr } from './i18n/fr';
import { LocaleProvider, useLocale } from './i18n/LocaleProvider';
import { readLocale, translate } from './i18n/translate';
import { availableFonts, userFontRules } from './theme/fonts';
import { paletteOf, settingsPalette } from './theme/palettes';
import { vi } from 'vitest';

describe('translation lookup', () => {
  it.each([
    { locale: 'es' as const, key: 'settings.group.ai' as const, text: 'Herramientas de IA' },
    { locale: 'fr' as const, key: 'settings.group.ai' as const, text: 'Outils IA' },
    { locale: 'es' as const, key: 'settings.category.data' as const, text: 'Datos y copias de seguridad' },
    { locale: 'fr' as const, key: 'recovery.preview' as const, text: 'Aperçu du plan' },
    { locale: 'fr' as const, key: 'settings.blankScreen' as const, text: 'ÉCRAN NOIR' },
    { locale: 'es' as const, key: 'settings.blankScreen' as const, text: 'PANTALLA NEGRA' },
  ])('$locale $key → $text', ({ locale, key, text }) => {
    expect(translate(locale, key)).toBe(text);
  });

  it('a text missing in a language shows the English one', () => {
    const table = fr as Record<string, string | undefined>;
    const french = table['settings.blankScreen'];
    delete table['settings.blankScreen'];
    try {
      expect(translate('fr', 'settings.blankScreen')).toBe('BLANK SCREEN');
    } finally {
      table['settings.blankScreen'] = french;
    }
  });

  it('an unknown key shows the key itself', () => {
    expect(translate('es', 'no.such.key' as keyof typeof en)).toBe('no.such.key');
  });

  it('replaces every occurrence of a placeholder and leaves one without a value', () => {
    expect(translate('en', 'remote.connectedCount', { count: 3 })).toBe('3 connected');
    expect(translate('fr', 'shell.listFailed', { list: 'Le plan' })).toContain('{error}');
  });

  it('a stored code other than en, es or fr counts as English', () => {
    expect(readLocale('de')).toBe('en');
    expect(readLocale(null)).toBe('en');
    expect(readLocale('fr')).toBe('fr');
  });

  it('Spanish and French hold no key English lacks', () => {
    for (const table of [es, fr]) expect(Object.keys(table).filter((key) => !(key in en))).toEqual([]);
  });

  it('Spanish and French translate every English text', () => {
    for (const table of [es, fr]) expect(Object.keys(en).filter((key) => !(key in table))).toEqual([]);
  });

  it('setLocale switches at once and stores the code', () => {
    function Probe() {
      const { t, setLocale } = useLocale();
      return <button onClick={() => setLocale('fr')}>{t('settings.language')}</button>;
    }
    render(
      <LocaleProvider>
        <Probe />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByText('Language'));
    expect(screen.getByText('Langue')).toBeTruthy();
    expect(window.localStorage.getItem('pref_locale')).toBe('fr');
  });

  it('follows a language another window stored', () => {
    window.localStorage.removeItem('pref_locale');
    function Probe() {
      return <p>{useLocale().t('settings.language')}</p>;
    }
    render(
      <LocaleProvider>
        <Probe />
      </LocaleProvider>,
    );
    expect(screen.getByText('Language')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'pref_locale', newValue: 'es' }));
    });
    expect(screen.getByText('Idioma')).toBeTruthy();
  });
});

describe('settings page', () => {
  const label = (key: keyof typeof en) => translate('en', key);

  it('"projector" finds only Displays → Primary; nonsense finds nothing', () => {
    const groups = filterCategories('projector', label);
    expect(groups.map((group) => [group.id, group.categories.map((category) => category.id)])).toEqual([
      ['displays', ['monitors']],
    ]);
    expect(filterCategories('zzzz', label)).toEqual([]);
  });

  it('shows "No matching settings." and switches the language from its selector', () => {
    render(
      <LocaleProvider>
        <SettingsTab />
      </LocaleProvider>,
    );
    fireEvent.change(screen.getByPlaceholderText('Search settings…'), { target: { value: 'zzzz' } });
    expect(screen.getByText('No matching settings.')).toBeTruthy();
    fireEvent.change(screen.getByTestId('language-select'), { target: { value: 'es' } });
    expect(screen.getByPlaceholderText('Buscar ajustes…')).toBeTruthy();
  });

  it('two changes within 350 ms save once, with the second record', async () => {
    vi.useFakeTimers();
    const saved: unknown[] = [];
    const states: string[] = [];
    const saver = createSettingsSaver(
      (state) => states.push(state),
      async (record) => void saved.push(record),
    );
    saver.update({ ...DEFAULT_SETTINGS, font_size: 60 });
    await vi.advanceTimersByTimeAsync(200);
    saver.update({ ...DEFAULT_SETTINGS, font_size: 80 });
    await vi.advanceTimersByTimeAsync(400);
    expect(saved).toEqual([{ ...DEFAULT_SETTINGS, font_size: 80 }]);
    await vi.advanceTimersByTimeAsync(1600);
    expect(states).toEqual(['unsaved', 'unsaved', 'saving', 'saved', 'idle']);
    vi.useRealTimers();
  });
});

describe('fonts and palettes', () => {
  it('lists a user family once, after the fixed ones, in locale order', () => {
    const families = [
      { family_name: 'Zeta Sans', files: [] },
      { family_name: 'Arial', files: [] },
      { family_name: 'Alpha Serif', files: [] },
    ];
    const fonts = availableFonts(families, 'en');
    expect(fonts.filter((font) => font === 'Arial')).toHaveLength(1);
    expect(fonts.slice(-2)).toEqual(['Alpha Serif', 'Zeta Sans']);
  });

  it.each([
    { file: 'Church-BoldItalic.ttf', has: ['font-weight: bold;', 'font-style: italic;', 'format("truetype")'] },
    { file: 'Church-Medium.woff2', has: ['font-weight: bold;', 'format("woff2")'] },
    { file: 'Church-Regular.otf', has: ['format("opentype")'], lacks: ['font-weight', 'font-style'] },
  ])('rule of $file', ({ file, has, lacks = [] }) => {
    const rules = userFontRules(
      [{ family_name: 'Church', files: [{ path: `/fonts/${file}`, file_name: file }] }],
      (path) => `asset://${path}`,
    );
    for (const text of has) expect(rules).toContain(text);
    for (const text of lacks) expect(rules).not.toContain(text);
    expect(userFontRules([], String)).toBe('/* no user fonts */');
  });

  it('an unknown theme is dark; custom colours override by name', () => {
    expect(paletteOf('purple').background).toBe('#000000');
    const palette = settingsPalette({
      theme: 'navy',
      custom_theme_colors: { primary: '#111', secondary: '', accent: '', text: '', verseText: '#abcdef' } as never,
    });
    expect(palette).toMatchObject({ background: '#0a1628', verseText: '#abcdef' });
  });
});

describe('buttons', () => {
  it('a loading button keeps the focus and refuses presses until it is done', () => {
    const pressed = vi.fn();
    const view = render(<Button onClick={pressed}>Start Timer</Button>);
    const button = screen.getByRole('button', { name: 'Start Timer' });
    button.focus();
    view.rerender(
      <Button onClick={pressed} loading>
        Start Timer
      </Button>,
    );
    expect(document.activeElement).toBe(button);
    expect(button.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(button);
    expect(pressed).not.toHaveBeenCalled();
    view.rerender(<Button onClick={pressed}>Stop Timer</Button>);
    fireEvent.click(button);
    expect(pressed).toHaveBeenCalledTimes(1);
  });
});
