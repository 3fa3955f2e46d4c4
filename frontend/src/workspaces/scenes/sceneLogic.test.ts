import { describe, expect, it } from 'vitest';
import type { PresentationSettings, Scene } from '../../generated/contract';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { cameraBackground, scene, sceneZone } from '../../test/records';
import { applyLines, applyNeedsConfirmation, captureName, summarizeScene, type ConsoleOnAir } from './sceneLogic';

const current: PresentationSettings = { ...DEFAULT_SETTINGS, theme: 'dark' };
const quiet: ConsoleOnAir = { settings: current, propsOnAir: 0, lowerThirdVisible: false };
const plain = scene({ id: 's', name: 'Plain', settings: current });
const prop = { id: 'p', kind: 'clock', visible: true } as unknown as Scene['props'][number];
const zone = sceneZone({ id: 'z', item: { type: 'Camera', data: cameraBackground({ deviceId: '' }) } });
const lowerThird = { kind: 'FreeText', data: { text: 'Welcome' } } as unknown as Scene['lower_third_data'];

describe('capture name', () => {
  it.each([
    ['', 3, 'Scene 4'],
    ['   ', 0, 'Scene 1'],
    ['  Morning  ', 3, 'Morning'],
  ])('%j with %i scenes captures %j', (field, count, name) => {
    expect(captureName(field, count)).toBe(name);
  });
});

describe('apply confirmation', () => {
  it.each<[string, Scene, ConsoleOnAir, boolean]>([
    ['a scene that changes nothing', plain, quiet, false],
    ['props in the scene', { ...plain, props: [prop] }, quiet, true],
    ['a lower third in the scene', { ...plain, lower_third_data: lowerThird }, quiet, true],
    ['a camera in the scene', { ...plain, camera: { type: 'Camera', data: cameraBackground() } }, quiet, true],
    ['zones', { ...plain, layout: { zones: [zone] } }, quiet, true],
    ['an empty layout', { ...plain, layout: { zones: [] } }, quiet, false],
    ['other settings', { ...plain, settings: { ...current, font_size: 90 } }, quiet, true],
    ['props on air', plain, { ...quiet, propsOnAir: 2 }, true],
    ['a visible lower third', plain, { ...quiet, lowerThirdVisible: true }, true],
  ])('%s: %s', (_, candidate, onAir, asks) => {
    expect(applyNeedsConfirmation(candidate, onAir)).toBe(asks);
  });

  it('lists every consequence in order', () => {
    const busy: Scene = {
      ...plain,
      camera: { type: 'Camera', data: cameraBackground() },
      lower_third_data: lowerThird,
      layout: { zones: [zone, { ...zone, id: 'z2' }] },
      settings: { ...current, is_blanked: true },
    };
    expect(applyLines(busy, { settings: current, propsOnAir: 1, lowerThirdVisible: true })).toEqual([
      { kind: 'props', count: 1 },
      { kind: 'hidesLowerThird' },
      { kind: 'camera' },
      { kind: 'sceneLowerThird' },
      { kind: 'zones', count: 2 },
      { kind: 'settings' },
      { kind: 'blackout' },
    ]);
    expect(applyLines(plain, quiet)).toEqual([]);
  });
});

describe('scene summary', () => {
  it.each<[string, Partial<PresentationSettings>, unknown[]]>([
    ['the current settings', {}, []],
    ['another theme', { theme: 'light' }, [{ kind: 'theme', theme: 'light' }]],
    [
      'a theme and a colour background',
      { theme: 'light', background: { type: 'Color', value: '#000000' } },
      [
        { kind: 'theme', theme: 'light' },
        { kind: 'background', type: 'Color' },
      ],
    ],
    ['only another font size', { font_size: 40 }, [{ kind: 'settings' }]],
  ])('%s gives the settings chips %j', (_, settings, chips) => {
    const summary = summarizeScene({ ...plain, settings: { ...current, ...settings } }, current);
    expect(summary.settingsChips).toEqual(chips);
    expect(summary.settingsDiffer).toBe(Object.keys(settings).length > 0);
  });
});
