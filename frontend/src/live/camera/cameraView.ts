// How a camera picture is turned, mirrored, zoomed and filtered: the arithmetic of
// CameraView, apart from the DOM so that it can be checked case by case.
import { orientationBase, type CameraFit, type CameraLook } from '../../lib/cameraModel';

export interface Size {
  width: number;
  height: number;
}

export interface CameraPicture {
  /** The rotation applied for the orientation, in degrees (0 when none). */
  rotation: number;
  flipped: boolean;
  transform: string;
  filter: string | undefined;
  objectFit: 'cover' | 'contain' | 'fill';
}

/** What the picture needs for its orientation, mirroring, look and fit. */
export function cameraPicture(input: {
  orientation: string | null | undefined;
  mirrored: boolean;
  look: Partial<CameraLook> | null | undefined;
  fit: CameraFit;
  video: Size | null;
  box: Size | null;
}): CameraPicture {
  const { orientation, mirrored, look, fit, video, box } = input;
  const base = orientationBase(orientation);
  const upsideDown = !!orientation && orientation.endsWith('-180');
  const knownVideo = video && video.width > 0 && video.height > 0 ? video : null;
  const rotating =
    !!base &&
    !!knownVideo &&
    knownVideo.width !== knownVideo.height &&
    ((base === 'portrait' && knownVideo.width > knownVideo.height) ||
      (base === 'landscape' && knownVideo.height > knownVideo.width));
  const flipped = !rotating && upsideDown;
  const angle = rotating ? (upsideDown ? 90 : -90) : 0;
  let scale = 1;
  if (rotating && box && box.width > 0 && box.height > 0) {
    const videoRatio = knownVideo ? knownVideo.height / knownVideo.width : 1.78;
    scale = Math.max(box.width / box.height, videoRatio);
  }
  let orient: string;
  if (rotating) orient = `rotate(${angle}deg) scale(${scale}) scaleX(${mirrored ? -1 : 1})`;
  else if (flipped) orient = `rotate(180deg)${mirrored ? ' scaleX(-1)' : ''}`;
  else if (mirrored) orient = 'scaleX(-1)';
  else orient = 'none';

  const parts: string[] = [];
  if (look) {
    if (look.rotation) parts.push(`rotate(${look.rotation}deg)`);
    if (typeof look.zoom === 'number' && look.zoom > 0) {
      parts.push(`translate(${look.panX ?? 0}%, ${look.panY ?? 0}%) scale(${look.zoom})`);
    }
  }
  const transform = parts.length ? (orient === 'none' ? parts.join(' ') : `${parts.join(' ')} ${orient}`) : orient;
  const filter = look
    ? `brightness(${look.brightness ?? 1}) contrast(${look.contrast ?? 1}) saturate(${look.saturation ?? 1})`
    : undefined;
  return {
    rotation: angle,
    flipped,
    transform,
    filter,
    objectFit: rotating || fit === 'blur' ? 'contain' : fit,
  };
}
