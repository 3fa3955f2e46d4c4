// The editor's working copy against its baseline: every change goes through here, so a
// failed save is forgotten at the next change, "Delete section" can be undone until
// something else changes, and closing with changes asks first.
import { useEffect, useState } from 'react';
import type { LyricSection, Song, SongArrangementStep } from '../../../generated/contract';
import { normalizeSong, validateSong } from '../../../songs/songFunctions';
import type { SaveState } from '../../../ui/components/SaveStatus';
import { saveSong, withSections, withSteps } from '../songLibrary';

export type DraftPhase = 'idle' | 'saving' | 'failed';

export function useSongDraft(song: Song, onClose: () => void, onSaved: (song: Song) => void) {
  const [baseline, setBaseline] = useState(() => normalizeSong(song));
  const [working, setWorking] = useState(() => normalizeSong(song));
  const [phase, setPhase] = useState<DraftPhase>('idle');
  const [askDiscard, setAskDiscard] = useState(false);
  // The song as it was before the last "Delete section", while nothing else has changed since.
  const [deleted, setDeleted] = useState<{ before: Song; label: string } | null>(null);
  useEffect(() => {
    const fresh = normalizeSong(song);
    setBaseline(fresh);
    setWorking(fresh);
    setPhase('idle');
    setAskDiscard(false);
    setDeleted(null);
  }, [song]);

  const changed = JSON.stringify(working) !== JSON.stringify(baseline);
  const saveState: SaveState =
    phase === 'saving' ? 'saving' : phase === 'failed' ? 'failed' : changed ? 'unsaved' : 'idle';
  const change = (next: (now: Song) => Song) => {
    setWorking(next);
    setDeleted(null);
    if (phase === 'failed') setPhase('idle');
  };
  const editSections = (sections: LyricSection[]) => change((now) => withSections(now, sections));
  return {
    working,
    phase,
    saveState,
    check: validateSong(working),
    askDiscard,
    deleted,
    change,
    edit: (patch: Partial<Song>) => change((now) => ({ ...now, ...patch })),
    editSections,
    editSteps: (steps: SongArrangementStep[]) => change((now) => withSteps(now, steps)),
    deleteSection: (at: number) => {
      editSections(working.sections.filter((_, where) => where !== at));
      setDeleted({ before: working, label: working.sections[at].label });
    },
    // The whole song as it was, so the section is back in its place and in the sung order.
    undoDelete: () => {
      if (deleted) change(() => deleted.before);
    },
    close: () => {
      if (phase === 'saving') return;
      if (changed) setAskDiscard(true);
      else onClose();
    },
    keepEditing: () => setAskDiscard(false),
    save: async () => {
      setPhase('saving');
      const saved = await saveSong(working);
      if (saved) onSaved(saved);
      else setPhase('failed');
    },
  };
}

export type SongDraft = ReturnType<typeof useSongDraft>;

/** A copy of the list with the items at `a` and `b` changed round. */
export const swapAt = <T>(list: readonly T[], a: number, b: number): T[] => {
  const next = [...list];
  [next[a], next[b]] = [next[b], next[a]];
  return next;
};
