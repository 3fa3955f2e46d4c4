// The camera panel's rules, apart from its markup: the item it builds for a camera, names,
// readiness, the A/B slots, the health grade and the snapshot's geometry.
import type { CameraBackground, DisplayItem } from '../../generated/contract';
import type { LocalCamera, PhoneCamera, PhoneConnectionState } from '../../store/cameraSlice';
import { BASE_DEFAULTS, isPhoneCamera, streamConnected, type CameraDefaults } from '../../lib/cameraModel';
import { cameraPicture } from './cameraView';

export type SlotTransition = 'none' | 'fade';
export type Slots = Array<string | null>;

export const SLOT_COUNT = 4;
export const SLOT_LETTERS = ['A', 'B', 'C', 'D'] as const;
export const PRESETS_KEY = 'cameraPresets';
export const TRANSITION_KEY = 'cameraTransition';

/** The camera data of a device: its staging defaults, the slot transition and 0.4 s. */
export function cameraData(
  deviceId: string,
  defaults: Partial<CameraDefaults> | undefined,
  transition: SlotTransition,
): CameraBackground {
  const merged = { ...BASE_DEFAULTS, ...defaults };
  return {
    deviceId,
    opacity: typeof merged.opacity === 'number' ? merged.opacity : 1,
    objectFit: merged.objectFit ?? 'cover',
    mirrored: merged.mirrored === true,
    ...(merged.backdropColor ? { backdropColor: merged.backdropColor } : {}),
    transition,
    transitionDuration: 0.4,
  };
}

export const cameraItem = (data: CameraBackground): DisplayItem => ({ type: 'Camera', data });

/** The device id of a Camera item, else null. */
export const cameraOf = (item: DisplayItem | null | undefined): string | null =>
  item?.type === 'Camera' ? item.data.deviceId : null;

export function displayName(
  deviceId: string,
  phones: PhoneCamera[],
  names: Record<string, string>,
  locals: LocalCamera[],
): string {
  const phone = phones.find((camera) => camera.deviceId === deviceId);
  if (phone) return names[deviceId] || phone.label;
  return names[deviceId] || locals.find((camera) => camera.deviceId === deviceId)?.label || 'Camera';
}

export function cameraReady(
  deviceId: string | null,
  phones: PhoneCamera[],
  phoneStates: Record<string, PhoneConnectionState>,
  localStreams: Map<string, MediaStream>,
): boolean {
  if (!deviceId) return false;
  if (isPhoneCamera(deviceId)) {
    const phone = phones.find((camera) => camera.deviceId === deviceId);
    return phoneStates[deviceId] === 'connected' && streamConnected(phone?.stream);
  }
  return streamConnected(localStreams.get(deviceId));
}

export function readSlots(text: string | null): Slots {
  const slots: Slots = Array(SLOT_COUNT).fill(null);
  try {
    const value: unknown = text ? JSON.parse(text) : null;
    if (Array.isArray(value)) {
      for (let index = 0; index < SLOT_COUNT; index += 1) {
        slots[index] = typeof value[index] === 'string' && value[index] ? value[index] : null;
      }
    }
  } catch {
    // Unreadable: four empty slots.
  }
  return slots;
}

export const readTransition = (text: string | null): SlotTransition => (text === 'none' ? 'none' : 'fade');

/** The first four sources fill the empty slots of the same position; filled slots stay. */
export function fillSlots(slots: Slots, sources: string[]): Slots {
  let changed = false;
  const next = slots.map((slot, index) => {
    if (slot || !sources[index]) return slot;
    changed = true;
    return sources[index];
  });
  return changed ? next : slots;
}

export type SwapOutcome = { kind: 'refuse'; message: string } | { kind: 'swap'; slots: Slots; live: string | null };

/** Exchanges A and B; when one of them was on air the program cuts to the other. */
export function swapSlots(slots: Slots, liveCamera: string | null, ready: (id: string) => boolean): SwapOutcome {
  const [a, b] = slots;
  const aLive = !!a && a === liveCamera;
  const bLive = !!b && b === liveCamera;
  if (aLive && b && !ready(b))
    return { kind: 'refuse', message: 'Wait for camera B to connect before switching the live feed' };
  if (bLive && a && !ready(a))
    return { kind: 'refuse', message: 'Wait for camera A to connect before switching the live feed' };
  const next = [b, a, ...slots.slice(2)];
  const live = aLive && b ? b : bLive && a ? a : null;
  return { kind: 'swap', slots: next, live };
}

export type HealthTone = 'neutral' | 'success' | 'warning' | 'live';

export function healthGrade(
  fps: number | null | undefined,
  rttMs: number | null | undefined,
  jitterMs: number | null | undefined,
): { tone: HealthTone; label: 'Waiting for feed' | 'Healthy' | 'Fair' | 'Poor' } {
  if (fps === null || fps === undefined) return { tone: 'neutral', label: 'Waiting for feed' };
  const rttAbsent = rttMs === null || rttMs === undefined;
  const jitterAbsent = jitterMs === null || jitterMs === undefined;
  if (fps >= 24 && (rttAbsent || rttMs < 90) && (jitterAbsent || jitterMs < 25)) {
    return { tone: 'success', label: 'Healthy' };
  }
  if (fps >= 15 && (rttAbsent || rttMs < 160)) return { tone: 'warning', label: 'Fair' };
  return { tone: 'live', label: 'Poor' };
}

export interface SnapshotGeometry {
  width: number;
  height: number;
  /** Degrees the frame is turned by, as the preview turns it. */
  rotation: number;
}

/** The image a snapshot makes of a frame: turned exactly as CameraView turns the preview
 *  (so the still matches what the operator saw), never mirrored, zoomed or filtered. */
export function snapshotGeometry(width: number, height: number, orientation: string | null): SnapshotGeometry {
  const picture = cameraPicture({
    orientation,
    mirrored: false,
    look: null,
    fit: 'cover',
    video: { width, height },
    box: null,
  });
  if (picture.rotation !== 0) return { width: height, height: width, rotation: picture.rotation };
  return { width, height, rotation: picture.flipped ? 180 : 0 };
}

/** The items to re-send after a change of a camera's defaults. */
export function adjustedSends(
  deviceId: string,
  data: CameraBackground,
  liveItem: DisplayItem | null,
  stagedItem: DisplayItem | null,
): { live: DisplayItem | null; staged: DisplayItem | null } {
  return {
    live: cameraOf(liveItem) === deviceId ? cameraItem(data) : null,
    staged: cameraOf(stagedItem) === deviceId ? cameraItem(data) : null,
  };
}
