// The line list of the lyric lower third: a song's lines in the order it is sung
// (a song of My songs, else a hymn), or the quick-lyrics paste, with the section
// labels blanked when the setting hides them. The page rules are the song
// functions' own (songs/songFunctions).
import type { Song } from '../../generated/contract';
import { findSong, lyricLines, type LyricLine } from '../../songs/songFunctions';

export type { LyricLine };

export const QUICK_LYRICS_ID = 'quick-lyrics';

/** The quick-lyrics paste: one line per non-blank line, trimmed. */
export function quickLyricLines(paste: string, showLabels: boolean): LyricLine[] {
  return paste
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((text) => ({
      text,
      sectionId: '',
      sectionLabel: showLabels ? 'QUICK' : '',
      sequenceIndex: 0,
      sectionKey: 'quick',
    }));
}

/** The lines of the chosen song id: the quick paste, a song of My songs, a hymn, or none. */
export function lyricLinesFor(
  songId: string | null,
  songs: readonly Song[],
  paste: string,
  showLabels: boolean,
  hymns: readonly Song[] = [],
): LyricLine[] {
  if (songId === QUICK_LYRICS_ID) return quickLyricLines(paste, showLabels);
  const lines = lyricLines(findSong(songId, songs, hymns));
  return showLabels ? lines : lines.map((line) => ({ ...line, sectionLabel: '' }));
}

/** The song that "Save as Song" stores from a quick paste: one "QUICK" section of
 *  the non-blank lines as pasted, and an empty id so the back end makes a new song. */
export function quickLyricsSong(paste: string, now: Date): Song {
  const song = {
    id: '',
    title: `Quick Lyrics ${now.toLocaleDateString()}`,
    sections: [{ id: null, label: 'QUICK', lines: paste.split('\n').filter((line) => line.trim() !== '') }],
    arrangement: ['QUICK'],
    style: 'LowerThird',
  };
  // Only these members: the back end fills every other one with its default.
  return song as Song;
}
