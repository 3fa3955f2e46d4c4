// The camera streams the builder's canvas draws in its camera zones, by device id.
import type { SceneZone } from '../../generated/contract';

// FIXME: the local camera streams (holder "scene-builder") and the phone streams join
// here when the camera registry is merged; until then camera zones draw without video.
export function useZoneCameraStreams(_zones: SceneZone[]): Map<string, MediaStream> | undefined {
  return undefined;
}
