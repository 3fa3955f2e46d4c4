import { describe, expect, it } from 'vitest';
import type { MonitorInfo } from '../../../generated/contract';
import {
  brandingMode,
  findOverflow,
  isCurrentTheme,
  logoKind,
  monitorsChanged,
  monitorSignature,
  overflowVisible,
  shownBrandingMode,
  withBrandingMode,
  withOverflowMonitor,
  withThemeOverride,
  type SettingsView,
} from './displayRules';
import { readHeight } from './OutputSection';
import { outputConfig, outputState } from '../../../test/records';

const monitor = (name: string, x = 0): MonitorInfo => ({ name, width: 1920, height: 1080, x, y: 0, is_primary: false });

describe('monitor signatures', () => {
  it('names tell two monitors at the same place apart; the order of listing does not', () => {
    expect(monitorSignature([monitor('A')])).not.toBe(monitorSignature([monitor('B')]));
    expect(monitorSignature([monitor('A'), monitor('B', 1920)])).toBe(
      monitorSignature([monitor('B', 1920), monitor('A')]),
    );
    expect(monitorSignature([monitor('A')])).toBe('A:1920x1080@0,0');
  });

  it('re-places only on a change after the first list', () => {
    expect(monitorsChanged('', 'A:1920x1080@0,0')).toBe(false);
    expect(monitorsChanged('A:1920x1080@0,0', 'A:1920x1080@0,0')).toBe(false);
    expect(monitorsChanged('A:1920x1080@0,0', 'A:1920x1080@0,0|B:1920x1080@1920,0')).toBe(true);
  });
});

describe('the overflow output', () => {
  it.each([
    { name: 'by id', outputs: [outputConfig({ id: 'main' }), outputConfig({ id: 'overflow' })], found: 'overflow' },
    { name: 'by window label', outputs: [outputConfig({ id: 'second', window_label: 'overflow' })], found: 'second' },
    { name: 'missing', outputs: [outputConfig({ id: 'main', window_label: 'output' })], found: undefined },
  ])('$name', ({ outputs, found }) => {
    expect(findOverflow(outputs)?.id).toBe(found);
  });

  it('the state decides the visibility when the store holds one', () => {
    const config = outputConfig({ id: 'overflow', visible: true });
    expect(overflowVisible(config, {})).toBe(true);
    expect(overflowVisible(config, { overflow: outputState({ id: 'overflow', visible: false }) })).toBe(false);
  });

  it('automatic leaves the monitor name out; other outputs stay as they were', () => {
    const outputs = [
      outputConfig({ id: 'main', monitor_name: 'A' }),
      outputConfig({ id: 'overflow', monitor_name: 'B' }),
    ];
    expect(withOverflowMonitor(outputs, 'overflow', 'C')).toEqual([
      outputConfig({ id: 'main', monitor_name: 'A' }),
      outputConfig({ id: 'overflow', monitor_name: 'C' }),
    ]);
    const auto = withOverflowMonitor(outputs, 'overflow', null);
    expect('monitor_name' in auto[1]).toBe(false);
    expect(outputs[1].monitor_name).toBe('B');
  });
});

describe('theme overrides', () => {
  it('the first verse colour stores the whole dark palette under the record names', () => {
    const colors = withThemeOverride({ theme: 'dark' }, 'verseText', '#123456');
    expect(colors).toEqual({
      background: '#000000',
      verseText: '#123456',
      referenceText: '#f59e0b',
      waitingText: '#3f3f46',
    });
  });

  it('keeps colours already set and highlights no theme while custom colours are set', () => {
    const settings: SettingsView = {
      theme: 'navy',
      custom_theme_colors: {
        background: '#111111',
        verseText: '#222222',
        referenceText: '#333333',
        waitingText: '#444444',
      },
    };
    expect(withThemeOverride(settings, 'referenceText', '#999999')).toEqual({
      ...settings.custom_theme_colors,
      referenceText: '#999999',
    });
    expect(isCurrentTheme(settings, 'navy')).toBe(false);
    expect(isCurrentTheme({ theme: 'navy', custom_theme_colors: null }, 'navy')).toBe(true);
  });
});

describe('branding', () => {
  it.each([
    { name: 'splash', settings: { show_background_logo: true }, mode: 'splash' },
    {
      name: 'persistent',
      settings: { show_background_logo: true, auto_clear_background_logo: false },
      mode: 'persistent',
    },
    { name: 'corner by text', settings: { show_background_logo: false, logo_text: 'Grace' }, mode: 'corner' },
    { name: 'corner by path', settings: { show_background_logo: false, logo_path: 'logo.png' }, mode: 'corner' },
    { name: 'off', settings: { show_background_logo: false, logo_path: null }, mode: 'off' },
  ])('$name', ({ settings, mode }) => {
    expect(brandingMode(settings as SettingsView)).toBe(mode);
  });

  it('"Corner logo" on an empty record stores off but keeps showing the corner panel', () => {
    const next = withBrandingMode({ show_background_logo: false }, 'corner');
    expect(brandingMode(next)).toBe('off');
    expect(shownBrandingMode(next, 'corner')).toBe('corner');
  });

  it('"No logo" clears all four logo members at once', () => {
    const next = withBrandingMode(
      {
        show_background_logo: true,
        logo_path: 'a.png',
        logo_text: 't',
        background_logo_path: 'b.mp4',
        background_logo_text: 'u',
      },
      'off',
    );
    expect(next).toEqual({ show_background_logo: false });
  });

  it('unticking auto-clear in splash shows persistent', () => {
    expect(brandingMode({ show_background_logo: true, auto_clear_background_logo: false })).toBe('persistent');
  });

  it.each([
    { text: null, path: 'clip.MOV', pressed: 'text' as const, kind: 'video' },
    { text: null, path: 'logo.png', pressed: 'text' as const, kind: 'image' },
    { text: '', path: 'logo.png', pressed: 'image' as const, kind: 'text' },
    { text: null, path: null, pressed: 'image' as const, kind: 'image' },
    { text: null, path: null, pressed: 'text' as const, kind: 'text' },
  ])('logo kind of $text / $path after pressing $pressed is $kind', ({ text, path, pressed, kind }) => {
    expect(logoKind(text, path, pressed)).toBe(kind);
  });
});

describe('the reference height field', () => {
  it.each([
    { text: '1000', value: 1000 },
    { text: '', value: null },
    { text: '10.5', value: null },
    { text: 'abc', value: null },
  ])('"$text" writes $value', ({ text, value }) => {
    expect(readHeight(text)).toBe(value);
  });
});
