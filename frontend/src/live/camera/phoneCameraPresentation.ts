// What each phone camera is told about how the console presents it: its orientation, the
// fit, mirror and opacity the output gives it, its look, the guides and test pattern, its
// capture profile and torch. The phone shapes its own preview (and its capture) from this,
// so the operator's changes reach it as they happen; a drag of a slider is thinned out to
// at most one round every 100 ms, the last value always going out.
import { useEffect } from 'react';
import type { DisplayItem } from '../../generated/contract';
import {
  BASE_DEFAULTS,
  effectiveOrientation,
  NEUTRAL_LOOK,
  type CameraFit,
  type CameraOrientation,
  type CaptureProfile,
} from '../../lib/cameraModel';
import { asJson, invoke } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import { cameraOf } from './panelLogic';

/** The store fields a phone's presentation is made of; a change of any of them sends a round. */
const INPUT_KEYS = [
  'cameraDefaults',
  'cameraLook',
  'cameraOrientations',
  'cameraQuality',
  'cameraGuides',
  'cameraTestPattern',
  'cameraTorch',
  'phoneCameras',
  'liveItem',
  'stagedItem',
] as const satisfies ReadonlyArray<keyof ConsoleState>;

export type PresentationInputs = Pick<ConsoleState, (typeof INPUT_KEYS)[number]>;

export interface PhoneCameraPresentation {
  orientation: CameraOrientation;
  fit: CameraFit;
  mirror: boolean;
  opacity: number;
  rotation: number;
  zoom: number;
  panX: number;
  panY: number;
  brightness: number;
  contrast: number;
  saturation: number;
  aspect: '16:9';
  guides: boolean;
  testPattern: boolean;
  quality: CaptureProfile;
  torch: boolean;
  revision: number;
}

/** The least time between two rounds of sending. */
export const PRESENTATION_INTERVAL_MS = 100;

/** A fit as the output draws it: anything it does not know is drawn as cover. */
const fitOf = (value: unknown): CameraFit =>
  value === 'contain' || value === 'fill' || value === 'blur' ? value : 'cover';

/** How the output shows the camera: the live item when it shows it, else the staged item
 *  when it does, else the camera's staging defaults. */
function framing(
  deviceId: string,
  inputs: PresentationInputs,
): Pick<PhoneCameraPresentation, 'fit' | 'mirror' | 'opacity'> {
  const shown = [inputs.liveItem, inputs.stagedItem].find(
    (item): item is Extract<DisplayItem, { type: 'Camera' }> => cameraOf(item) === deviceId,
  );
  if (shown) {
    const { objectFit, mirrored, opacity } = shown.data;
    return { fit: fitOf(objectFit), mirror: mirrored === true, opacity: typeof opacity === 'number' ? opacity : 1 };
  }
  const defaults = { ...BASE_DEFAULTS, ...inputs.cameraDefaults[deviceId] };
  return { fit: fitOf(defaults.objectFit), mirror: defaults.mirrored === true, opacity: defaults.opacity };
}

/** The presentation one phone camera is sent in the round `revision`. */
export function phoneCameraPresentation(
  deviceId: string,
  inputs: PresentationInputs,
  revision: number,
): PhoneCameraPresentation {
  const phone = inputs.phoneCameras.find((camera) => camera.deviceId === deviceId);
  const look = { ...NEUTRAL_LOOK, ...inputs.cameraLook[deviceId] };
  return {
    orientation: effectiveOrientation(inputs.cameraOrientations[deviceId], phone?.orientation),
    ...framing(deviceId, inputs),
    // The phone turns its picture by the orientation alone.
    rotation: 0,
    zoom: look.zoom,
    panX: look.panX,
    panY: look.panY,
    brightness: look.brightness,
    contrast: look.contrast,
    saturation: look.saturation,
    aspect: '16:9',
    guides: inputs.cameraGuides,
    testPattern: inputs.cameraTestPattern,
    quality: inputs.cameraQuality[deviceId] ?? 'balanced',
    torch: inputs.cameraTorch[deviceId] ?? false,
    revision,
  };
}

/** Raised once per round; kept across remounts so a phone never sees the count go back. */
let revisionCounter = 0;

/** Sends every phone its presentation now and whenever an input changes; answers the stop. */
export function startPhoneCameraPresentation(): () => void {
  let queued = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastRound = Number.NEGATIVE_INFINITY;
  let stopped = false;

  const sendRound = () => {
    const state = consoleStore.getState();
    const ids = [...new Set(state.phoneCameras.map((camera) => camera.deviceId))];
    if (ids.length === 0) return;
    lastRound = Date.now();
    const revision = ++revisionCounter;
    for (const deviceId of ids) {
      const presentation = asJson(phoneCameraPresentation(deviceId, state, revision));
      invoke('phone_camera_presentation', { deviceId, presentation }).catch(() => {
        // A phone that left, or a relay that failed: the next round carries the whole state again.
      });
    }
  };

  const request = () => {
    // A round already waiting reads the store when it goes, so it carries this change too.
    if (stopped || queued || timer !== null) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (stopped) return;
      const wait = lastRound + PRESENTATION_INTERVAL_MS - Date.now();
      // A clock set back gives a wait beyond the interval: send rather than stall.
      if (wait <= 0 || wait > PRESENTATION_INTERVAL_MS) {
        sendRound();
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        if (!stopped) sendRound();
      }, wait);
    });
  };

  request();
  const unsubscribe = consoleStore.subscribe((state, previous) => {
    if (INPUT_KEYS.some((key) => state[key] !== previous[key])) request();
  });
  return () => {
    stopped = true;
    unsubscribe();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** Keeps every phone camera told how the console presents it, while the console is mounted. */
export function usePhoneCameraPresentation(): void {
  useEffect(() => startPhoneCameraPresentation(), []);
}
