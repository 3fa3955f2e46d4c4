// What the lower-third tools do: show, hide, step the lyric pages. Visibility in
// the store changes only after the back end accepted the command; failures reach
// the operator as the service error.
import type { LowerThirdData } from '../../generated/contract';
import { asJson, invoke, messageOf, type LtTemplate } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import { writePref, PREF_KEYS } from '../../store/prefs';
import { heldSongs, publishSongs, songStored } from '../../store/songCache';
import { lyricsLowerThird, normalizeSong, songLowerThirdTemplate, stepLyricGroup } from '../../songs/songFunctions';
import { lyricLinesFor, quickLyricsSong, type LyricLine } from './lyricLines';

const report = (prefix: string, error: unknown) =>
  consoleStore.getState().setBackendError(`${prefix}${messageOf(error)}`);

/** The lyric lines of the store's chosen song (or quick paste). */
export function lyricLinesOf(state: ConsoleState): LyricLine[] {
  const held = heldSongs(state);
  return lyricLinesFor(
    state.ltSongId,
    held.songs,
    state.quickLyricsText,
    state.settings.show_song_section_labels === true,
    held.hymns,
  );
}

/** The template of the chosen song's lyric lower third (a hymn's too). */
export function lyricTemplateOf(state: ConsoleState): LtTemplate {
  return songLowerThirdTemplate(
    state.ltSongId,
    [...state.songs, ...state.hymnLibrary],
    state.ltSavedTemplates,
    state.ltTemplate,
  );
}

/** Lines shown together: 2 only when asked for, else 1. */
export const perDisplayOf = (state: ConsoleState): 1 | 2 => (state.ltLinesPerDisplay === 2 ? 2 : 1);

/** The one door of every lower third put on air. A show marks it visible once the back
 *  end took it; an update changes what is already on air and leaves the flag alone, so an
 *  update answered after a hide does not bring the flag back. Throws the back end's error. */
export async function putLowerThird(data: LowerThirdData, template: LtTemplate, as: 'show' | 'update'): Promise<void> {
  await invoke('show_lower_third', { data, template: asJson(template) });
  if (as === 'show') consoleStore.getState().setLtVisible(true);
}

/** Puts a lower third on air; true when the back end took it, else says why with `failurePrefix`. */
export async function showLowerThird(
  data: LowerThirdData,
  template: LtTemplate,
  failurePrefix: string,
): Promise<boolean> {
  try {
    await putLowerThird(data, template, 'show');
    return true;
  } catch (error) {
    report(failurePrefix, error);
    return false;
  }
}

export async function hideLowerThird(): Promise<void> {
  try {
    await invoke('hide_lower_third');
    consoleStore.getState().setLtVisible(false);
  } catch (error) {
    report('Hide overlay failed: ', error);
  }
}

/** Shows the page at the current line in the song's template (keyboard "H", panel button). */
export async function showCurrentLyric(): Promise<void> {
  const state = consoleStore.getState();
  const data = lyricsLowerThird(lyricLinesOf(state), state.ltLineIndex, perDisplayOf(state));
  if (!data) return;
  await showLowerThird(data, lyricTemplateOf(state), 'Show overlay failed: ');
}

/** One page forward or back; while on air the new page is shown at once. The panel
 *  lets a refused show pass (the next step or the automatic advance shows again); the
 *  console keys pass `failurePrefix`, and then a refusal puts the line back and says why.
 *  Answers whether the step stood. */
export async function stepLyrics(direction: 1 | -1, failurePrefix?: string): Promise<boolean> {
  const state = consoleStore.getState();
  const lines = lyricLinesOf(state);
  if (lines.length === 0) return false;
  const perDisplay = perDisplayOf(state);
  const old = state.ltLineIndex;
  const next = stepLyricGroup(lines, old, perDisplay, direction);
  state.updateLowerThirdPanel({
    ltLineIndex: next,
    ltAtEnd: (direction > 0 && next === old) || next + perDisplay >= lines.length,
  });
  if (!state.ltVisible) return true;
  const data = lyricsLowerThird(lines, Math.min(Math.max(next, 0), lines.length - 1), perDisplay);
  if (!data) return true;
  try {
    await putLowerThird(data, lyricTemplateOf(state), 'update');
    return true;
  } catch (error) {
    if (failurePrefix === undefined) return true;
    state.updateLowerThirdPanel({ ltLineIndex: old, ltAtEnd: state.ltAtEnd });
    report(failurePrefix, error);
    return false;
  }
}

/** Makes a template active and remembers its id across restarts. */
export function activateTemplate(template: LtTemplate): void {
  consoleStore.getState().setLtTemplate(template);
  writePref(PREF_KEYS.activeLtTemplateId, template.id);
}

/** "Save as Song": stores the quick lyrics as a new song, adds it to My songs and tells
 *  the other windows. Answers whether it was stored; a failure says why on screen. */
export async function saveQuickLyricsAsSong(now = new Date()): Promise<boolean> {
  const paste = consoleStore.getState().quickLyricsText;
  if (paste.trim() === '') return false;
  try {
    const saved = normalizeSong(await invoke('save_song', { song: normalizeSong(quickLyricsSong(paste, now)) }));
    songStored(saved);
    await publishSongs([saved.id]);
    return true;
  } catch (error) {
    report('Failed to save song: ', error);
    return false;
  }
}
