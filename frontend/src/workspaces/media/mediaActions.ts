// The media library's actions and rules. Every action changes the store only after
// the back end accepted it; a refusal reaches the operator as a sentence in the
// console's error banner and changes nothing.
import type { MediaItem } from '../../generated/contract';
import { invoke, invokeShell, messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';

export type MediaOrder = 'name' | 'newest' | 'type' | 'longest';
export type TypeFilter = 'all' | 'image' | 'video' | 'audio';

export const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp'];
export const VIDEO_EXTENSIONS = ['mp4', 'webm', 'mov', 'mkv', 'avi'];
export const AUDIO_EXTENSIONS = ['mp3', 'wav', 'ogg', 'm4a', 'aac', 'flac'];
const UPLOAD_FILTERS = [
  { name: 'Images', extensions: IMAGE_EXTENSIONS },
  { name: 'Videos', extensions: VIDEO_EXTENSIONS },
  { name: 'Audio', extensions: AUDIO_EXTENSIONS },
];
/** Relinking offers the files of the item's own kind. */
const RELINK_FILTERS: Record<string, { name: string; extensions: string[] }> = {
  image: { name: 'Images', extensions: IMAGE_EXTENSIONS },
  audio: { name: 'Audio', extensions: AUDIO_EXTENSIONS },
  video: { name: 'Videos', extensions: ['mp4', 'mkv', 'avi', 'mov'] },
};

export const kindOf = (item: MediaItem): string => item.media_type.toLowerCase();

/** Minutes and two-digit seconds (75.9 reads 1:15); empty for no finite, non-negative number. */
export function durationText(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return '';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The items of the type filter whose name, description, category or a tag holds the query. */
export function filterMedia(media: readonly MediaItem[], type: TypeFilter, query: string): MediaItem[] {
  const wanted = query.trim().toLowerCase();
  return media.filter((item) => {
    if (type !== 'all' && kindOf(item) !== type) return false;
    if (wanted === '') return true;
    return [item.name, item.description ?? '', item.category ?? '', ...item.tags].some((text) =>
      text.toLowerCase().includes(wanted),
    );
  });
}

export function orderMedia(media: readonly MediaItem[], order: MediaOrder): MediaItem[] {
  const byName = (a: MediaItem, b: MediaItem) => a.name.localeCompare(b.name);
  switch (order) {
    case 'newest':
      return [...media].reverse();
    case 'type':
      return [...media].sort((a, b) => a.media_type.localeCompare(b.media_type) || byName(a, b));
    case 'longest':
      return [...media].sort((a, b) => (b.duration ?? 0) - (a.duration ?? 0));
    default:
      return [...media].sort(byName);
  }
}

/** A comma-separated field as tags: trimmed, empty parts dropped. */
export const splitTags = (text: string): string[] =>
  text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');

/** The tags after a bulk change: the old ones without the removed, then the added ones not
 *  already held, each once. */
export function mergedTags(old: readonly string[], add: readonly string[], remove: readonly string[]): string[] {
  const kept = old.filter((tag) => !remove.includes(tag));
  for (const tag of add) if (!kept.includes(tag)) kept.push(tag);
  return kept;
}

export const mediaDisplayItem = (item: MediaItem): DisplayItem => ({ type: 'Media', data: item });

const report = (prefix: string, error: unknown) =>
  consoleStore.getState().setBackendError(`${prefix}${messageOf(error)}`);
const store = () => consoleStore.getState();
const pickedPath = (answer: string | string[] | null): string | null => {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === 'string' && path !== '' ? path : null;
};

/** Upload: one file through the shell's dialog, imported, then the library listed again. */
export async function uploadMedia(say: { importing: string; added: string }): Promise<boolean> {
  let path: string | null;
  try {
    path = pickedPath(await invokeShell('plugin:dialog|open', { multiple: false, filters: UPLOAD_FILTERS }));
  } catch (error) {
    report('Upload failed: ', error);
    return false;
  }
  if (path === null) return false;
  store().setToast(say.importing);
  try {
    await invoke('add_media_streaming', { path });
    store().setMedia(await invoke('list_media'));
  } catch (error) {
    console.error('Upload failed:', error);
    report('Upload failed: ', error);
    return false;
  }
  store().setToast(say.added);
  return true;
}

export async function deleteMedia(id: string, removeFile = true): Promise<boolean> {
  try {
    await invoke('delete_media', { id, removeFile });
  } catch (error) {
    report('Delete media failed: ', error);
    return false;
  }
  store().removeMedia([id]);
  return true;
}

export async function bulkDeleteMedia(ids: string[], removeFile = true): Promise<boolean> {
  try {
    await invoke('bulk_delete_media', { ids, removeFile });
  } catch (error) {
    report('Failed to bulk delete media: ', error);
    return false;
  }
  store().removeMedia(ids);
  return true;
}

/** Tags added and removed on many items at once; the category set when one is given. */
export async function bulkUpdateMedia(
  ids: string[],
  tagsToAdd: string[],
  tagsToRemove: string[],
  category?: string,
): Promise<boolean> {
  try {
    await invoke('bulk_update_media', { ids, tagsToAdd, tagsToRemove, category });
  } catch (error) {
    report('Failed to bulk update media: ', error);
    return false;
  }
  store().setMedia(
    store().media.map((item) =>
      ids.includes(item.id)
        ? {
            ...item,
            tags: mergedTags(item.tags, tagsToAdd, tagsToRemove),
            category: category === undefined ? item.category : category,
          }
        : item,
    ),
  );
  return true;
}

export async function updateMediaMetadata(
  id: string,
  description: string | undefined,
  tags: string[],
  category: string | undefined,
): Promise<boolean> {
  try {
    await invoke('update_media_metadata', { id, description, tags, category });
  } catch (error) {
    report('Failed to update media metadata: ', error);
    return false;
  }
  const item = store().media.find((known) => known.id === id);
  if (item) store().upsertMediaItem({ ...item, description: description ?? null, tags, category: category ?? null });
  return true;
}

export async function setMediaFit(item: MediaItem, fitMode: string): Promise<void> {
  try {
    await invoke('set_media_fit', { id: item.id, fitMode });
    const now = store().media.find((known) => known.id === item.id);
    if (now) store().upsertMediaItem({ ...now, fit_mode: fitMode });
  } catch (error) {
    report('Failed to set the display fit: ', error);
  }
}

export async function setMediaPlayback(
  item: MediaItem,
  change: { loop?: boolean; rate?: number; volume?: number },
): Promise<void> {
  const loopPlayback = change.loop ?? item.loop_playback ?? true;
  const playbackRate = change.rate ?? item.playback_rate ?? 1;
  const volume = change.volume ?? item.volume ?? 1;
  try {
    await invoke('set_media_playback', { id: item.id, loopPlayback, playbackRate, volume });
    const now = store().media.find((known) => known.id === item.id);
    if (now) store().upsertMediaItem({ ...now, loop_playback: loopPlayback, playback_rate: playbackRate, volume });
  } catch (error) {
    report('Failed to update media playback: ', error);
  }
}

/** Points an item at another file and takes the item as answered. A failure is logged and
 *  handed on to the caller. */
export async function relinkMediaItem(id: string, path: string): Promise<void> {
  try {
    store().upsertMediaItem(await invoke('relink_media', { id, path }));
  } catch (error) {
    console.error('Failed to relink media:', error);
    throw error;
  }
}

/** Relink: a file of the item's kind through the shell's dialog, then the item as answered.
 *  A failure reaches the console's error banner as `failed` words it. */
export async function relinkMedia(item: MediaItem, failed: (error: string) => string): Promise<boolean> {
  try {
    const path = pickedPath(
      await invokeShell('plugin:dialog|open', {
        multiple: false,
        filters: [RELINK_FILTERS[kindOf(item)] ?? RELINK_FILTERS.video],
      }),
    );
    if (path === null) return false;
    await relinkMediaItem(item.id, path);
    return true;
  } catch (error) {
    console.error('Relink failed', error);
    store().setBackendError(failed(messageOf(error)));
    return false;
  }
}

/** Where an item is still used; null when that could not be checked. */
export async function mediaReferences(id: string): Promise<string[] | null> {
  try {
    return await invoke('get_media_references', { id });
  } catch (error) {
    console.warn('Reference check failed:', messageOf(error));
    return null;
  }
}

/** The missing files among the items: those whose existence check answered exactly false.
 *  Null when the check failed, so the earlier marks stay. */
export async function missingMedia(media: readonly MediaItem[]): Promise<Set<string> | null> {
  if (media.length === 0) return new Set();
  try {
    const answers = await invoke('check_media_existence_bulk', { paths: media.map((item) => item.path) });
    return new Set(media.filter((_, at) => answers[at] === false).map((item) => item.id));
  } catch (error) {
    console.warn('Bulk existence check failed', messageOf(error));
    return null;
  }
}
