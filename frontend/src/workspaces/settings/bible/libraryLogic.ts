// The Bible Library panel's download progress: the last payload per download,
// a finished one removed, and whether the Bible data has just been installed.
import type { DownloadProgress } from '../../../generated/contract';

export const BIBLE_DOWNLOAD_ID = 'bible_db';

/** A download's payload of "download-progress": the media import's (`progress` alone) is not. */
export type DownloadEvent = DownloadProgress & { model_id: string };

export const isDownloadEvent = (payload: unknown): payload is DownloadEvent =>
  typeof payload === 'object' && payload !== null && typeof (payload as DownloadProgress).model_id === 'string';

export function applyProgress(
  entries: Readonly<Record<string, DownloadProgress>>,
  event: DownloadEvent,
): { entries: Record<string, DownloadProgress>; finished: boolean } {
  const next = { ...entries };
  if (event.done && !event.error) {
    delete next[event.model_id];
    return { entries: next, finished: event.model_id === BIBLE_DOWNLOAD_ID };
  }
  next[event.model_id] = event;
  return { entries: next, finished: false };
}
