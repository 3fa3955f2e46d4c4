// What an audience window (or a program preview) captures for the item it shows: the
// background camera, the item's own camera and every zone camera, each local one held once
// through the registry; a camera that fails is told to the operator in a sentence.
import { useCallback } from 'react';
import type { DisplayItem } from '../../generated/contract';
import { reportOperatorWarning } from '../../store/warnings';
import type { CameraError } from '../../lib/cameraModel';
import { useLocalCameraStreams } from './hooks';

/** The camera ids an item needs, with its background camera first, without duplicates. */
export function frameCameraIds(item: DisplayItem | null, backgroundCamera: { deviceId?: unknown } | null): string[] {
  const ids: string[] = [];
  const add = (id: unknown) => {
    if (typeof id === 'string' && id && !ids.includes(id)) ids.push(id);
  };
  if (!item) return ids;
  add(backgroundCamera?.deviceId);
  if (item.type === 'Camera') add(item.data.deviceId);
  if (item.type === 'SceneComposition') {
    for (const zone of item.data.zones ?? []) if (zone.item?.type === 'Camera') add(zone.item.data.deviceId);
  }
  return ids;
}

const REASONS: Record<CameraError, string> = {
  permission: 'camera permission was denied',
  device: 'the device was disconnected or became unavailable',
  unknown: 'the device could not be opened',
};

export const outputCameraWarning = (error: CameraError) =>
  `A camera used by the live output is unavailable because ${REASONS[error]}. Check the camera and retry.`;

/** Holds the local cameras of `ids` while `active` (the window renders for an audience or a
 *  capture); answers the window's streams by device id. */
export function useOutputCameraStreams(ids: string[], windowLabel: string, active: boolean): Map<string, MediaStream> {
  const onError = useCallback((_deviceId: string, error: CameraError) => {
    reportOperatorWarning(outputCameraWarning(error));
  }, []);
  return useLocalCameraStreams(active ? ids : [], `output:${windowLabel}`, onError);
}
