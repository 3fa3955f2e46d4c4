// The library's own actions as the workspace holds them: the song in the editor, the song
// awaiting the delete question, the copy in progress and the reload, with the card actions
// kept the same object from one render to the next, so a keystroke does not draw the cards
// it keeps again.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { fetchSong } from '../../store/songCache';
import { doorsOf, type ItemDoors, type WorkspaceItemProps } from '../itemDoors';
import { copySong, reloadSongs } from './songLibrary';

export interface SongActions extends ItemDoors {
  onEdit(song: SongListing): void;
  onCopy(song: SongListing): void;
  onDelete(song: SongListing): void;
  copying: string | null;
}

export function useSongLibrary(doors: WorkspaceItemProps, onCopied: (saved: Song) => void) {
  const [editing, setEditing] = useState<Song | null>(null);
  const [deleting, setDeleting] = useState<SongListing | null>(null);
  const [copying, setCopying] = useState<string | null>(null);
  const [reloading, setReloading] = useState(false);
  // The latest copy hand-off, read when a copy ends rather than kept in the actions.
  const copied = useRef(onCopied);
  copied.current = onCopied;

  const reload = useCallback(async () => {
    setReloading(true);
    await reloadSongs();
    setReloading(false);
  }, []);

  const { onStage, onLive, onAddToSchedule } = doors;
  const actions = useMemo<SongActions>(() => {
    const copy = async (song: SongListing) => {
      if (!song.id || copying !== null) return;
      setCopying(song.id);
      const saved = await copySong(song.id);
      setCopying(null);
      if (saved) copied.current(saved);
    };
    return {
      ...doorsOf({ onStage, onLive, onAddToSchedule }),
      onEdit: (song) =>
        void fetchSong(song.id).then((whole) => {
          if (whole) setEditing(whole);
        }),
      onCopy: (song) => void copy(song),
      onDelete: setDeleting,
      copying,
    };
  }, [onStage, onLive, onAddToSchedule, copying]);

  return { actions, editing, setEditing, deleting, setDeleting, reloading, reload };
}
