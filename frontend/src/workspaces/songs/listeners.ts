// The songs list follows "songs-sync" from whichever window saved.
import type { Song } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { ListenerRow } from '../../store/listenerTypes';

export const songsListeners: ListenerRow[] = [
  {
    event: 'songs-sync',
    queued: false,
    apply: (payload) => {
      if (Array.isArray(payload)) consoleStore.getState().setSongs(payload as Song[]);
    },
  },
];
