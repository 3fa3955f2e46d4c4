// The songs list follows "songs-sync" from whichever window saved.
import type { Song } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { ListenerRow } from '../../store/listenerTypes';

// FIXME: normalise each song (section ids, arrangement steps) once the song functions land.
export const normaliseSong = (song: Song): Song => song;

export const songsListeners: ListenerRow[] = [
  {
    event: 'songs-sync',
    queued: false,
    apply: (payload) => {
      if (Array.isArray(payload)) consoleStore.setState({ songs: (payload as Song[]).map(normaliseSong) });
    },
  },
];
