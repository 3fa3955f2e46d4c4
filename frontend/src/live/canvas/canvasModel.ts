// What the live canvas derives from the client store: the bus it works on, what is
// staged and on air there, the output window that shows it and whether that window
// reaches the audience, and the Up next rows. Pure functions of store values.
import type {
  DisplayItem,
  OutputBusEntry,
  OutputConfig,
  OutputState,
  PresentationSettings,
  ScheduleEntry,
} from '../../store/backend';
import type { OutputMonitorEntry } from '../../generated/contract';
import type { BusItems } from '../../store/outputsSlice';
import { itemKey, itemLabel, kindId } from '../../store/items';
import { translatedItemLabel } from '../../ui/i18n/itemLabel';
import type { Translate } from '../../ui/i18n/translate';

export interface CanvasInputs {
  stagedItem: DisplayItem | null;
  liveItem: DisplayItem | null;
  ltVisible: boolean;
  currentLowerThird: unknown;
  settings: PresentationSettings;
  outputBuses: OutputBusEntry[];
  selectedOutputBusId: string;
  outputBusItems: Record<string, BusItems>;
  outputs: OutputConfig[];
  outputStates: Record<string, OutputState>;
  /** The console's own idea of the projector's visibility, when no output record says. */
  outputVisible: boolean;
}

export interface CanvasView {
  bus: OutputBusEntry | null;
  /** The value of the Target selector. */
  busValue: string;
  primary: boolean;
  staged: DisplayItem | null;
  onAir: DisplayItem | null;
  occupied: boolean;
  targetWindow: OutputConfig | null;
  targetWindowVisible: boolean;
  primaryOutputVisible: boolean;
  reaching: boolean;
  logoAvailable: boolean;
  logoShown: boolean;
}

const PRIMARY_WINDOW_ID = 'output';

function targetWindowOf(inputs: CanvasInputs, bus: OutputBusEntry | null, primary: boolean): OutputConfig | null {
  if (primary) return inputs.outputs.find((config) => config.id === PRIMARY_WINDOW_ID) ?? null;
  return inputs.outputs.find((config) => config.kind === 'window' && config.program_bus === bus?.id) ?? null;
}

function visibleOf(config: OutputConfig | null, states: Record<string, OutputState>): boolean {
  if (!config) return false;
  return states[config.id]?.visible ?? config.visible;
}

function primaryVisible(inputs: CanvasInputs): boolean {
  const state = inputs.outputStates[PRIMARY_WINDOW_ID];
  if (state) return state.visible;
  const config = inputs.outputs.find((candidate) => candidate.window_label === PRIMARY_WINDOW_ID);
  return config ? config.visible : inputs.outputVisible;
}

export function canvasView(inputs: CanvasInputs): CanvasView {
  const bus =
    inputs.outputBuses.find((candidate) => candidate.id === inputs.selectedOutputBusId) ??
    inputs.outputBuses[0] ??
    null;
  const primary = bus === null || bus.primary !== false;
  const busItems = bus && !primary ? inputs.outputBusItems[bus.id] : undefined;
  const staged = primary ? inputs.stagedItem : (busItems?.stagedItem ?? null);
  const onAir = primary ? inputs.liveItem : (busItems?.liveItem ?? null);
  const lowerThird = inputs.ltVisible || Boolean(inputs.currentLowerThird);
  const targetWindow = targetWindowOf(inputs, bus, primary);
  const targetWindowVisible = visibleOf(targetWindow, inputs.outputStates);
  const primaryOutputVisible = primaryVisible(inputs);
  const settings = inputs.settings;
  return {
    bus,
    busValue: bus?.id ?? 'primary',
    primary,
    staged,
    onAir,
    occupied: onAir !== null || (primary && lowerThird),
    targetWindow,
    targetWindowVisible,
    primaryOutputVisible,
    reaching: primary ? primaryOutputVisible : targetWindowVisible,
    logoAvailable: Boolean(settings.background_logo_path || settings.background_logo_text),
    logoShown: Boolean(settings.show_background_logo),
  };
}

/** Which built-in name a bus carries, to be shown in the operator's language: the primary
 *  output, and the overflow window while it keeps the name it was made with. Null for a
 *  bus the operator named. */
export function builtInBusName(bus: { id: string; label: string; primary?: boolean }): 'primary' | 'overflow' | null {
  if (bus.primary || bus.id === 'primary') return 'primary';
  if (bus.id === 'aux-overflow' && bus.label === 'Overflow') return 'overflow';
  return null;
}

/** A monitor in the Screen selector: name " · " width "×" height, and " (Primary)". */
export function monitorOptionLabel(monitor: OutputMonitorEntry, primarySuffix = ' (Primary)'): string {
  return `${monitor.name} · ${monitor.width}×${monitor.height}${monitor.primary ? primarySuffix : ''}`;
}

/** The output list with one config's monitor set; "" (Auto) leaves the member out. */
export function withMonitor(outputs: OutputConfig[], id: string, monitorName: string): OutputConfig[] {
  return outputs.map((config) => {
    if (config.id !== id) return config;
    const rest = { ...config };
    delete rest.monitor_name;
    return monitorName ? { ...rest, monitor_name: monitorName } : rest;
  });
}

// ---- Up next ----

export interface CameraNaming {
  cameraNames: Record<string, string>;
  availableCameras: Array<{ deviceId: string; label: string }>;
  phoneCameras: unknown[];
}

function phoneCameraName(phoneCameras: unknown[], deviceId: string): string {
  for (const phone of phoneCameras) {
    if (phone === null || typeof phone !== 'object') continue;
    const record = phone as Record<string, unknown>;
    const id = record.device_id ?? record.deviceId ?? record.id;
    const name = record.device_name ?? record.label ?? record.name;
    if (id === deviceId && typeof name === 'string' && name) return name;
  }
  return '';
}

/** An entry's title; `t` words the labels that have words in them (a slide's "Slide n"). */
export function entryTitle(item: DisplayItem, naming: CameraNaming, t?: Translate): string {
  if (item.type === 'Song') return item.data.title;
  if (item.type === 'Camera') {
    const id = item.data.deviceId;
    return (
      naming.cameraNames[id] ||
      naming.availableCameras.find((camera) => camera.deviceId === id)?.label ||
      phoneCameraName(naming.phoneCameras, id) ||
      itemLabel(item)
    );
  }
  return t ? translatedItemLabel(item, t) : itemLabel(item);
}

/** The row's second line: a song's page count, else the kind key of the item. */
export function entrySubtitle(item: DisplayItem): { kind: string; pages: number | null } {
  if (item.type === 'Song') return { kind: 'Song', pages: Math.max(1, item.data.total_slides) };
  return { kind: kindId(item), pages: null };
}

/** Whether a plan entry is the staged item: any page of the staged song counts. */
export function isStagedEntry(item: DisplayItem, staged: DisplayItem | null): boolean {
  if (!staged) return false;
  if (item.type === 'Song' && staged.type === 'Song') return item.data.song_id === staged.data.song_id;
  return itemKey(item) === itemKey(staged);
}

export type EntryAction = 'apply' | 'stage';

export function entryAction(entry: ScheduleEntry): EntryAction {
  return entry.scene_id ? 'apply' : 'stage';
}

// ---- Capture presets of the recording and streaming panels ----

export interface CaptureSize {
  label: string;
  width: number;
  height: number;
}

export const CAPTURE_SIZES: readonly CaptureSize[] = [
  { label: '1280×720', width: 1280, height: 720 },
  { label: '1600×900', width: 1600, height: 900 },
  { label: '1920×1080', width: 1920, height: 1080 },
  { label: '2560×1440', width: 2560, height: 1440 },
  { label: '3840×2160', width: 3840, height: 2160 },
];

export const CAPTURE_FRAME_RATES: readonly number[] = [24, 25, 30, 50, 60];

export const frameRateLabel = (fps: number): string => `${fps} fps`;
