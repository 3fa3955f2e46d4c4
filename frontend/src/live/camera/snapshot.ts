// A still of the camera preview, saved into the media library and staged.
import type { MediaItem } from '../../generated/contract';
import { invoke } from '../../store/backend';
import { snapshotGeometry } from './panelLogic';

/** Stores the PNG in the media library; the same picture twice answers the first item. */
export const saveCameraSnapshot = (dataUrl: string): Promise<MediaItem> => invoke('save_camera_snapshot', { dataUrl });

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
