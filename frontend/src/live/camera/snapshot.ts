// A still of the camera preview, saved into the media library and staged.
import type { MediaItem } from '../../generated/contract';
import { snapshotGeometry } from './panelLogic';

export const SNAPSHOT_UNAVAILABLE = 'Saving snapshots needs the media library, which this build does not have yet.';

let saver: (dataUrl: string) => Promise<MediaItem> = () => Promise.reject(new Error(SNAPSHOT_UNAVAILABLE));

/** FIXME: the media library's `save_camera_snapshot` is not in the command contract yet; when it
 *  is, the default saver becomes invoke('save_camera_snapshot', { dataUrl }). */
export function setSnapshotSaver(save: (dataUrl: string) => Promise<MediaItem>): void {
  saver = save;
}

export const saveCameraSnapshot = (dataUrl: string): Promise<MediaItem> => saver(dataUrl);

/** The current frame as a PNG data URL, turned as the preview turns it; null before the
 *  first frame. */
export function snapshotDataUrl(video: HTMLVideoElement, orientation: string | null): string | null {
  const width = video.videoWidth;
  const height = video.videoHeight;
  if (!(width > 0 && height > 0)) return null;
  const shape = snapshotGeometry(width, height, orientation);
  const canvas = document.createElement('canvas');
  canvas.width = shape.width;
  canvas.height = shape.height;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.translate(shape.width / 2, shape.height / 2);
  context.rotate((shape.rotation * Math.PI) / 180);
  context.drawImage(video, -width / 2, -height / 2, width, height);
  return canvas.toDataURL('image/png');
}
