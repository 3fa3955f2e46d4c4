// What a camera is, apart from its pictures: orientations, capture profiles, the look and
// the staging defaults, and the rules that turn them into one answer.

export const ORIENTATIONS = ['portrait', 'landscape', 'portrait-180', 'landscape-180'] as const;
export type CameraOrientation = (typeof ORIENTATIONS)[number];
export type OrientationBase = 'portrait' | 'landscape';

export const PHONE_CAMERA_PREFIX = 'phone-camera-';

export function isOrientation(value: unknown): value is CameraOrientation {
  return typeof value === 'string' && (ORIENTATIONS as readonly string[]).includes(value);
}

export function orientationBase(orientation: string | null | undefined): OrientationBase | null {
  if (orientation === 'portrait' || orientation === 'portrait-180') return 'portrait';
  if (orientation === 'landscape' || orientation === 'landscape-180') return 'landscape';
  return null;
}

/** A phone's orientation as the desktop draws it: the operator's override, unless the phone
 *  reports the upside-down form of the same shape (then the phone knows better). */
export function effectiveOrientation(
  override: CameraOrientation | null | undefined,
  reported: CameraOrientation | null | undefined,
): CameraOrientation {
  if (override) {
    if (
      reported &&
      orientationBase(override) === orientationBase(reported) &&
      reported.endsWith('-180') &&
      !override.endsWith('-180')
    ) {
      return reported;
    }
    return override;
  }
  return reported ?? 'portrait';
}

export const isPhoneCamera = (id: string | null | undefined): boolean => !!id && id.startsWith(PHONE_CAMERA_PREFIX);

/** Ids that name no capture device of this window (phones, native and NDI sources). */
export const isOpenableLocalCamera = (id: string | null | undefined): id is string =>
  !!id && !id.startsWith(PHONE_CAMERA_PREFIX) && !id.startsWith('native:') && !id.startsWith('ndi:');

export type CaptureProfile = 'low' | 'balanced' | 'quality';

export const CAPTURE_PROFILES: Record<CaptureProfile, { width: number; height: number; frameRate: number }> = {
  low: { width: 1280, height: 720, frameRate: 30 },
  balanced: { width: 1920, height: 1080, frameRate: 30 },
  quality: { width: 1920, height: 1080, frameRate: 60 },
};

export function profileOf(value: unknown): CaptureProfile {
  return value === 'low' || value === 'balanced' || value === 'quality' ? value : 'balanced';
}

/** The ideal video constraints of a profile (the camera may deliver less). */
export function profileConstraints(profile: CaptureProfile): MediaTrackConstraints {
  const { width, height, frameRate } = CAPTURE_PROFILES[profile];
  return { width: { ideal: width }, height: { ideal: height }, frameRate: { ideal: frameRate } };
}

export interface CameraLook {
  brightness: number;
  contrast: number;
  saturation: number;
  zoom: number;
  panX: number;
  panY: number;
  rotation: number;
}

export const NEUTRAL_LOOK: CameraLook = {
  brightness: 1,
  contrast: 1,
  saturation: 1,
  zoom: 1,
  panX: 0,
  panY: 0,
  rotation: 0,
};

export type CameraFit = 'cover' | 'contain' | 'fill' | 'blur';

export interface CameraDefaults {
  mirrored: boolean;
  objectFit: CameraFit;
  opacity: number;
  backdropColor?: string;
}

export const BASE_DEFAULTS: CameraDefaults = { mirrored: false, objectFit: 'cover', opacity: 1 };

/** The error classes of a capture. */
export type CameraError = 'permission' | 'device' | 'unknown';

export function classifyCaptureError(error: unknown): CameraError {
  const name = error && typeof error === 'object' && 'name' in error ? String(error.name) : '';
  if (name === 'NotAllowedError' || name === 'PermissionDeniedError') return 'permission';
  if (
    name === 'NotFoundError' ||
    name === 'DevicesNotFoundError' ||
    name === 'OverconstrainedError' ||
    name === 'NotReadableError'
  ) {
    return 'device';
  }
  return 'unknown';
}

/** A stream is connected while a video track is live and not muted. */
export function streamConnected(stream: MediaStream | null | undefined): boolean {
  return !!stream && stream.getVideoTracks().some((track) => track.readyState === 'live' && !track.muted);
}

/** A label for a camera the web view has not named yet (no permission). */
export const unnamedCameraLabel = (deviceId: string) => `Camera ${deviceId.slice(0, 5)}...`;
