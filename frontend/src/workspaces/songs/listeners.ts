// The songs list follows "songs-sync" from whichever window saved.
import type { ListenerRow } from '../../store/listenerTypes';
import { hearSongsSync } from '../../store/songCache';

export const songsListeners: ListenerRow[] = [
  {
    event: 'songs-sync',
    queued: false,
    apply: hearSongsSync,
  },
];
