// The dock's height and status chips, with no React: the height stays between a
// floor and a share of the window; each chip says one thing about the program.
import type { PillTone } from '../../ui/components/StatusPill';
import type { TranslationKey } from '../../ui/i18n/en';
import type { Translate } from '../../ui/i18n/translate';
import type { ConsoleState } from '../../store/consoleStore';
import { itemLabel } from '../../store/items';

export const DOCK_MIN_HEIGHT = 180;
export const DOCK_MAX_SHARE = 0.55;
export const DOCK_DEFAULT_HEIGHT = 280;
/** How far one arrow key press moves the drag handle. */
export const DOCK_KEY_STEP = 16;

/** The stored height as a number of pixels; the default when absent, empty or not a positive number. */
export function storedDockHeight(stored: string | null | undefined): number {
  if (stored == null || stored.trim() === '') return DOCK_DEFAULT_HEIGHT;
  const value = Number(stored);
  return Number.isFinite(value) && value > 0 ? value : DOCK_DEFAULT_HEIGHT;
}

/** Held between the floor and 55% of the window's inner height; the floor wins in a very low window. */
export function clampDockHeight(height: number, innerHeight: number): number {
  const ceiling = Math.floor(innerHeight * DOCK_MAX_SHARE);
  return Math.round(Math.max(DOCK_MIN_HEIGHT, Math.min(height, ceiling)));
}

/** The height while dragging: dragging up (a negative movement) makes the dock taller. */
export function draggedDockHeight(startHeight: number, startY: number, pointerY: number, innerHeight: number): number {
  return clampDockHeight(startHeight - (pointerY - startY), innerHeight);
}

export interface DockChip {
  id: string;
  tone: PillTone;
  pulsing: boolean;
  label: string;
}

function counted(t: Translate, count: number, one: TranslationKey, many: TranslationKey): string {
  return t(count === 1 ? one : many, { count });
}

export type ChipState = Pick<
  ConsoleState,
  'liveItem' | 'ltVisible' | 'timerRunning' | 'propItems' | 'availableCameras' | 'selectedCameraId' | 'scenes'
>;

export function dockChips(state: ChipState, t: Translate): DockChip[] {
  const live = state.liveItem;
  const camera = state.availableCameras.find((known) => known.deviceId === state.selectedCameraId);
  const propCount = state.propItems.length;
  const sceneCount = state.scenes.length;
  return [
    {
      id: 'program',
      tone: live ? 'live' : 'neutral',
      pulsing: Boolean(live),
      label: live ? itemLabel(live) : t('dock.chip.nothingLive'),
    },
    {
      id: 'lower-third',
      tone: state.ltVisible ? 'live' : 'neutral',
      pulsing: state.ltVisible,
      label: t(state.ltVisible ? 'dock.chip.ltOn' : 'dock.chip.ltOff'),
    },
    {
      id: 'timer',
      tone: state.timerRunning ? 'live' : 'neutral',
      pulsing: state.timerRunning,
      label: t(state.timerRunning ? 'dock.timer.running' : 'dock.timer.stopped'),
    },
    {
      id: 'props',
      tone: propCount > 0 ? 'stage' : 'neutral',
      pulsing: false,
      label: counted(t, propCount, 'dock.chip.prop', 'dock.chip.props'),
    },
    {
      id: 'camera',
      tone: state.selectedCameraId ? 'stage' : 'neutral',
      pulsing: false,
      label: state.selectedCameraId
        ? t('dock.chip.camera', { name: camera?.label || t('dock.chip.cameraSelected') })
        : t('dock.chip.noCamera'),
    },
    {
      id: 'scenes',
      tone: sceneCount > 0 ? 'success' : 'neutral',
      pulsing: false,
      label: counted(t, sceneCount, 'dock.chip.scene', 'dock.chip.scenes'),
    },
  ];
}
