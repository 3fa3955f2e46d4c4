// The console's lyric hooks: the line list of the chosen song, and the automatic
// advance that the console root runs so the lyrics keep moving while the panel
// is closed.
import { useEffect, useMemo } from 'react';
import { messageOf } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { lyricTemplateOf, perDisplayOf, putLowerThird } from './ltActions';
import { lyricsLowerThird, stepLyricGroup } from '../../songs/songFunctions';
import { lyricLinesFor, type LyricLine } from './lyricLines';

/** The lyric lines of the store's `ltSongId` (a song of My songs held whole, else a
 *  hymn), recomputed when that song, the hymns, the id, the quick paste or the
 *  section-label setting change. */
export function useLyricLines(): LyricLine[] {
  const { songId, cache, hymns, paste, showLabels } = useConsoleShallow((state) => ({
    songId: state.ltSongId,
    cache: state.songCache,
    hymns: state.hymnLibrary,
    paste: state.quickLyricsText,
    showLabels: state.settings.show_song_section_labels === true,
  }));
  const song = songId ? cache.get(songId) : undefined;
  return useMemo(
    () => lyricLinesFor(songId, song ? [song] : [], paste, showLabels, hymns),
    [songId, song, hymns, paste, showLabels],
  );
}

/** Seconds between automatic pages: at least 1 (0 or no number counts as 1). */
export function autoAdvanceSeconds(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(1, value) : 1;
}

/** One repeating timer that pages forward while the lyrics are on air with the
 *  automatic advance on, and stops on the last page. */
export function useLyricAutoAdvance(): void {
  const lines = useLyricLines();
  const { autoAdvance, visible, mode, seconds, perDisplay, songId } = useConsoleShallow((state) => ({
    autoAdvance: state.ltAutoAdvance,
    visible: state.ltVisible,
    mode: state.ltMode,
    seconds: state.ltAutoSeconds,
    perDisplay: state.ltLinesPerDisplay,
    songId: state.ltSongId,
  }));
  useEffect(() => {
    const running = () => {
      const state = consoleStore.getState();
      return lines.length > 0 && state.ltAutoAdvance && state.ltVisible && state.ltMode === 'lyrics';
    };
    if (!running()) return;
    const timer = setInterval(
      () => {
        if (!running()) {
          clearInterval(timer);
          return;
        }
        const state = consoleStore.getState();
        const per = perDisplayOf(state);
        const next = stepLyricGroup(lines, state.ltLineIndex, per, 1);
        if (next === state.ltLineIndex) {
          state.updateLowerThirdPanel({ ltAtEnd: true });
          clearInterval(timer);
          return;
        }
        state.updateLowerThirdPanel(
          next >= lines.length - 1 ? { ltLineIndex: next, ltAtEnd: true } : { ltLineIndex: next },
        );
        const data = lyricsLowerThird(lines, next, per);
        if (!data) return;
        putLowerThird(data, lyricTemplateOf(state), 'update').catch((error) =>
          consoleStore.getState().setBackendError(`Overlay update failed: ${messageOf(error)}`),
        );
      },
      autoAdvanceSeconds(seconds) * 1000,
    );
    return () => clearInterval(timer);
  }, [lines, autoAdvance, visible, mode, seconds, perDisplay, songId]);
}
