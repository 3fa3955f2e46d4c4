// A probed or changed library item replaces this window's copy, or comes first in
// its list when the window has none ("media-probed", "media-updated").
import type { MediaItem } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { listenerRow, type ListenerRow } from '../../store/listenerTypes';

const upsert = (item: MediaItem) => consoleStore.getState().upsertMediaItem(item);

export const mediaListeners: ListenerRow[] = [
  listenerRow({ event: 'media-probed', queued: true, apply: upsert }),
  listenerRow({ event: 'media-updated', queued: true, apply: upsert }),
];
