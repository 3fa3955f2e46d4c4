import { describe, expect, it } from 'vitest';
import type { DisplayItem, OutputConfig, ScheduleEntry } from '../../store/backend';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { translate } from '../../ui/i18n/translate';
import { outputConfig, outputState, verse } from '../../test/records';
import {
  CAPTURE_FRAME_RATES,
  CAPTURE_SIZES,
  builtInBusName,
  canvasView,
  entryAction,
  entrySubtitle,
  entryTitle,
  frameRateLabel,
  isStagedEntry,
  monitorOptionLabel,
  withMonitor,
  type CanvasInputs,
} from './canvasModel';

const john = (n: number): DisplayItem => ({ type: 'Verse', data: verse({ book: 'John', chapter: 3, verse: n }) });
const song = (song_id: string, slide_index: number, total_slides = 3): DisplayItem =>
  ({
    type: 'Song',
    data: { song_id, title: `Song ${song_id}`, section_label: 'Verse 1', lines: [], slide_index, total_slides },
  }) as unknown as DisplayItem;
const camera = (deviceId: string): DisplayItem =>
  ({ type: 'Camera', data: { deviceId, opacity: null, objectFit: 'cover', mirrored: false } }) as DisplayItem;

const AUX = { id: 'aux-1', label: 'Lobby', primary: false };
const PRIMARY = { id: 'primary', label: 'Primary', primary: true };

function inputs(members: Partial<CanvasInputs> = {}): CanvasInputs {
  return {
    stagedItem: null,
    liveItem: null,
    ltVisible: false,
    currentLowerThird: null,
    settings: DEFAULT_SETTINGS,
    outputBuses: [PRIMARY, AUX],
    selectedOutputBusId: 'primary',
    outputBusItems: { 'aux-1': { stagedItem: john(1), liveItem: null } },
    outputs: [
      outputConfig({ id: 'output', window_label: 'output', program_bus: 'primary', visible: false }),
      outputConfig({ id: 'recorder', kind: 'recorder', program_bus: 'aux-1', visible: true }),
      outputConfig({ id: 'lobby', window_label: 'overflow', program_bus: 'aux-1', visible: true }),
    ],
    outputStates: {},
    outputVisible: false,
    ...members,
  };
}

describe('live canvas derived values', () => {
  it.each([
    ['no buses at all: the primary output', { outputBuses: [] }, { busValue: 'primary', primary: true }],
    ['an unknown selection: the first bus', { selectedOutputBusId: 'gone' }, { busValue: 'primary', primary: true }],
    ['an independent bus', { selectedOutputBusId: 'aux-1' }, { busValue: 'aux-1', primary: false }],
    [
      'a bus without a primary flag counts as primary',
      { outputBuses: [{ id: 'x', label: 'X' } as never], selectedOutputBusId: 'x' },
      { busValue: 'x', primary: true },
    ],
  ])('target: %s', (_name, members, expected) => {
    const view = canvasView(inputs(members as Partial<CanvasInputs>));
    expect({ busValue: view.busValue, primary: view.primary }).toEqual(expected);
  });

  it('works on the bus items of an independent bus and on the store items of the primary', () => {
    const primary = canvasView(inputs({ stagedItem: john(16), liveItem: john(15) }));
    expect([primary.staged, primary.onAir]).toEqual([john(16), john(15)]);
    const aux = canvasView(inputs({ stagedItem: john(16), liveItem: john(15), selectedOutputBusId: 'aux-1' }));
    expect([aux.staged, aux.onAir]).toEqual([john(1), null]);
    const unknown = canvasView(inputs({ selectedOutputBusId: 'aux-1', outputBusItems: {} }));
    expect([unknown.staged, unknown.onAir]).toEqual([null, null]);
  });

  it.each([
    ['nothing on air', {}, false],
    ['an item on air', { liveItem: john(1) }, true],
    ['a lower third only, primary', { ltVisible: true }, true],
    ['a lower third record only, primary', { currentLowerThird: { data: {} } }, true],
    ['a lower third only, another bus', { ltVisible: true, selectedOutputBusId: 'aux-1' }, false],
    [
      'an item on air on another bus',
      { selectedOutputBusId: 'aux-1', outputBusItems: { 'aux-1': { stagedItem: null, liveItem: john(2) } } },
      true,
    ],
  ])('program occupied with %s: %s', (_name, members, occupied) => {
    expect(canvasView(inputs(members as Partial<CanvasInputs>)).occupied).toBe(occupied);
  });

  it.each([
    [
      'the state of the projector wins',
      { outputStates: { output: outputState({ id: 'output', visible: true }) } },
      true,
    ],
    ['else its config', { outputs: [outputConfig({ id: 'p', window_label: 'output', visible: true })] }, true],
    ['else the console flag', { outputs: [], outputVisible: true }, true],
    ['a hidden projector', {}, false],
  ])('primary output visible: %s', (_name, members, visible) => {
    const view = canvasView(inputs(members as Partial<CanvasInputs>));
    expect(view.primaryOutputVisible).toBe(visible);
    expect(view.reaching).toBe(visible);
  });

  it('finds the window of the target: "output" for the primary, the first window of a bus otherwise', () => {
    expect(canvasView(inputs()).targetWindow?.id).toBe('output');
    const aux = canvasView(inputs({ selectedOutputBusId: 'aux-1' }));
    expect(aux.targetWindow?.id).toBe('lobby');
    expect(aux.targetWindowVisible).toBe(true);
    expect(aux.reaching).toBe(true);
    const hidden = canvasView(
      inputs({ selectedOutputBusId: 'aux-1', outputStates: { lobby: outputState({ id: 'lobby', visible: false }) } }),
    );
    expect([hidden.targetWindowVisible, hidden.reaching]).toEqual([false, false]);
    const none = canvasView(inputs({ selectedOutputBusId: 'aux-1', outputs: [] }));
    expect([none.targetWindow, none.targetWindowVisible]).toEqual([null, false]);
  });

  it.each([
    [{ background_logo_path: 'logo.png' }, true, false],
    [{ background_logo_text: 'Welcome', show_background_logo: true }, true, true],
    [{ background_logo_path: '', background_logo_text: null }, false, false],
  ])('logo with %j: available %s, shown %s', (members, available, shown) => {
    const view = canvasView(inputs({ settings: { ...DEFAULT_SETTINGS, ...members } }));
    expect([view.logoAvailable, view.logoShown]).toEqual([available, shown]);
  });
});

describe('screen assignment', () => {
  it.each([
    [{ name: 'HDMI-1', width: 1920, height: 1080, primary: false }, 'HDMI-1 · 1920×1080'],
    [{ name: 'eDP-1', width: 2560, height: 1600, primary: true }, 'eDP-1 · 2560×1600 (Primary)'],
  ])('lists %j as %s', (monitor, label) => {
    expect(monitorOptionLabel(monitor)).toBe(label);
  });

  it('sets the chosen monitor on the target only, and Auto stores no monitor at all', () => {
    const outputs: OutputConfig[] = [
      outputConfig({ id: 'output', monitor_name: 'HDMI-1' }),
      outputConfig({ id: 'lobby', monitor_name: 'DP-2' }),
    ];
    const chosen = withMonitor(outputs, 'output', 'eDP-1');
    expect(chosen.map((config) => config.monitor_name)).toEqual(['eDP-1', 'DP-2']);
    const auto = withMonitor(outputs, 'output', '');
    expect('monitor_name' in auto[0]).toBe(false);
    expect(auto[1]).toBe(outputs[1]);
  });
});

describe('up next rows', () => {
  const naming = {
    cameraNames: { named: 'Pulpit cam' },
    availableCameras: [
      { deviceId: 'local', label: 'USB Camera' },
      { deviceId: 'named', label: 'USB 2' },
    ],
    phoneCameras: [{ device_id: 'phone-camera-7', device_name: 'Anna’s phone' }],
  };

  it.each([
    ['a song by its title', song('s1', 0), 'Song s1'],
    ['a camera by the operator’s name first', camera('named'), 'Pulpit cam'],
    ['a local camera by its label', camera('local'), 'USB Camera'],
    ['a phone camera by its name', camera('phone-camera-7'), 'Anna’s phone'],
    ['an unknown camera by the item title', camera('abcdefghijk'), 'Camera Feed: abcdefgh...'],
    ['a verse by its reference', john(16), 'John 3:16'],
  ])('titles %s', (_name, item, title) => {
    expect(entryTitle(item, naming)).toBe(title);
  });

  it.each([
    ['en', 'Anuncios – Slide 2'],
    ['es', 'Anuncios – Diapositiva 2'],
    ['fr', 'Anuncios – Diapositive 2'],
  ] as const)('titles a deck slide in %s', (locale, title) => {
    const slide = {
      type: 'CustomSlide',
      data: { presentation_id: 'd1', presentation_name: 'Anuncios', slide_index: 1, slide_count: 3 },
    } as unknown as DisplayItem;
    expect(entryTitle(slide, naming, (key, values) => translate(locale, key, values))).toBe(title);
  });

  it.each([
    [song('s1', 0, 3), { kind: 'Song', pages: 3 }],
    [song('s1', 0, 0), { kind: 'Song', pages: 1 }],
    [john(1), { kind: 'Verse', pages: null }],
    [camera('x'), { kind: 'Camera', pages: null }],
  ])('subtitles %#', (item, subtitle) => {
    expect(entrySubtitle(item)).toEqual(subtitle);
  });

  it.each([
    ['another page of the staged song', song('s1', 2), song('s1', 0), true],
    ['another song', song('s2', 0), song('s1', 0), false],
    ['the same verse', john(16), john(16), true],
    ['another verse', john(17), john(16), false],
    ['nothing staged', john(16), null, false],
  ])('%s is staged: %s', (_name, item, staged, expected) => {
    expect(isStagedEntry(item, staged)).toBe(expected);
  });

  it('applies a scene entry and stages any other', () => {
    const entry: ScheduleEntry = { id: 'e', item: john(1) };
    expect(entryAction(entry)).toBe('stage');
    expect(entryAction({ ...entry, scene_id: 'scene-1' })).toBe('apply');
  });
});

describe('capture presets', () => {
  it('offers the sizes by label with their width and height, and the frame rates in fps', () => {
    expect(CAPTURE_SIZES.map((size) => `${size.label}=${size.width}x${size.height}`)).toEqual([
      '1280×720=1280x720',
      '1600×900=1600x900',
      '1920×1080=1920x1080',
      '2560×1440=2560x1440',
      '3840×2160=3840x2160',
    ]);
    expect(CAPTURE_FRAME_RATES.map(frameRateLabel)).toEqual(['24 fps', '25 fps', '30 fps', '50 fps', '60 fps']);
  });
});

describe('built-in bus names', () => {
  it.each([
    [{ id: 'primary', label: 'Primary', primary: true }, 'primary'],
    [{ id: 'aux-overflow', label: 'Overflow' }, 'overflow'],
    // A name the operator gave is shown as written.
    [{ id: 'aux-overflow', label: 'Lobby' }, null],
    [{ id: 'aux-2', label: 'Overflow' }, null],
  ])('%j is %s', (bus, name) => {
    expect(builtInBusName(bus)).toBe(name);
  });
});
