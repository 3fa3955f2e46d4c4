import { describe, expect, it } from 'vitest';
import { effectiveOrientation, classifyCaptureError, type CameraOrientation } from '../../lib/cameraModel';
import { cameraPicture } from './cameraView';

const landscapeVideo = { width: 1920, height: 1080 };
const portraitVideo = { width: 1080, height: 1920 };
const box = { width: 1600, height: 900 };

describe('cameraPicture', () => {
  it.each([
    {
      name: '1920x1080 portrait turns -90',
      orientation: 'portrait',
      video: landscapeVideo,
      rotation: -90,
      flipped: false,
    },
    {
      name: '1920x1080 portrait-180 turns +90',
      orientation: 'portrait-180',
      video: landscapeVideo,
      rotation: 90,
      flipped: false,
    },
    { name: '1080x1920 portrait stays', orientation: 'portrait', video: portraitVideo, rotation: 0, flipped: false },
    {
      name: 'square never turns',
      orientation: 'portrait',
      video: { width: 720, height: 720 },
      rotation: 0,
      flipped: false,
    },
    {
      name: 'landscape-180 on landscape flips',
      orientation: 'landscape-180',
      video: landscapeVideo,
      rotation: 0,
      flipped: true,
    },
    {
      name: 'landscape on portrait video turns -90',
      orientation: 'landscape',
      video: portraitVideo,
      rotation: -90,
      flipped: false,
    },
    { name: 'unknown video size waits', orientation: 'portrait', video: null, rotation: 0, flipped: false },
    { name: 'local camera (no orientation)', orientation: null, video: landscapeVideo, rotation: 0, flipped: false },
  ])('$name', ({ orientation, video, rotation, flipped }) => {
    const picture = cameraPicture({ orientation, mirrored: false, look: null, fit: 'cover', video, box });
    expect(picture.rotation).toBe(rotation);
    expect(picture.flipped).toBe(flipped);
  });

  it.each([
    {
      name: 'turned and mirrored, scaled to fill the box',
      orientation: 'portrait',
      mirrored: true,
      transform: `rotate(-90deg) scale(${1600 / 900}) scaleX(-1)`,
    },
    {
      name: 'flipped and mirrored',
      orientation: 'landscape-180',
      mirrored: true,
      transform: 'rotate(180deg) scaleX(-1)',
    },
    { name: 'mirrored only', orientation: null, mirrored: true, transform: 'scaleX(-1)' },
    { name: 'nothing', orientation: null, mirrored: false, transform: 'none' },
  ])('orientation transform: $name', ({ orientation, mirrored, transform }) => {
    const picture = cameraPicture({ orientation, mirrored, look: null, fit: 'cover', video: landscapeVideo, box });
    expect(picture.transform).toBe(transform);
  });

  it('puts the look rotation, then pan and zoom, in front of the orientation, and filters by the look', () => {
    const picture = cameraPicture({
      orientation: null,
      mirrored: true,
      look: { rotation: 180, zoom: 2, panX: 10, brightness: 1.2, contrast: 0.8, saturation: 0 },
      fit: 'cover',
      video: landscapeVideo,
      box,
    });
    expect(picture.transform).toBe('rotate(180deg) translate(10%, 0%) scale(2) scaleX(-1)');
    expect(picture.filter).toBe('brightness(1.2) contrast(0.8) saturate(0)');
  });

  it.each([
    { fit: 'cover', orientation: null, objectFit: 'cover' },
    { fit: 'fill', orientation: null, objectFit: 'fill' },
    { fit: 'blur', orientation: null, objectFit: 'contain' },
    { fit: 'fill', orientation: 'portrait', objectFit: 'contain' },
  ] as const)('fit $fit with orientation $orientation draws $objectFit', ({ fit, orientation, objectFit }) => {
    expect(cameraPicture({ orientation, mirrored: false, look: null, fit, video: landscapeVideo, box }).objectFit).toBe(
      objectFit,
    );
  });
});

describe('effectiveOrientation', () => {
  it.each<[CameraOrientation | null, CameraOrientation | null, CameraOrientation]>([
    ['landscape', 'landscape-180', 'landscape-180'],
    ['portrait', 'landscape-180', 'portrait'],
    ['landscape-180', 'landscape', 'landscape-180'],
    ['portrait', 'portrait-180', 'portrait-180'],
    [null, 'landscape', 'landscape'],
    [null, null, 'portrait'],
  ])('override %s with reported %s gives %s', (override, reported, expected) => {
    expect(effectiveOrientation(override, reported)).toBe(expected);
  });
});

describe('classifyCaptureError', () => {
  it.each([
    ['NotAllowedError', 'permission'],
    ['PermissionDeniedError', 'permission'],
    ['NotFoundError', 'device'],
    ['DevicesNotFoundError', 'device'],
    ['OverconstrainedError', 'device'],
    ['NotReadableError', 'device'],
    ['AbortError', 'unknown'],
    ['', 'unknown'],
  ])('%s classes as %s', (name, expected) => {
    expect(classifyCaptureError(Object.assign(new Error('x'), { name }))).toBe(expected);
  });
});
