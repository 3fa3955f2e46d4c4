// The console keys of the lower third: Ctrl+Space shows or hides the lyric lower
// third, Page Down / Page Up step its pages in the lyrics mode. Failures set the
// service error "Lower-third failed: " with the back end's message.
import { invoke, messageOf } from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import { lyricLinesOf, lyricTemplateOf, perDisplayOf, putLowerThird, stepLyrics } from '../live/lowerThird/ltActions';
import { lyricsLowerThird } from '../songs/songFunctions';
import { PREF_KEYS, readPref } from '../store/prefs';
import { readLocale, translate } from '../ui/i18n/translate';

const FAILED = 'Lower-third failed: ';

function nothingToShow(): string {
  const locale = readLocale(readPref(PREF_KEYS.locale));
  return translate(locale, 'lt.keyNothingToShow', {
    tools: translate(locale, 'nav.liveTools'),
    tab: translate(locale, 'dock.tab.lowerThird'),
  });
}

function fail(error: unknown): false {
  consoleStore.getState().setBackendError(`${FAILED}${messageOf(error)}`);
  return false;
}

export async function toggleLyricLowerThird(): Promise<boolean> {
  const state = consoleStore.getState();
  try {
    if (state.ltVisible) {
      await invoke('hide_lower_third');
      consoleStore.getState().setLtVisible(false);
      return true;
    }
    const data = lyricsLowerThird(lyricLinesOf(state), state.ltLineIndex, perDisplayOf(state));
    if (!data) {
      // The key would otherwise do nothing at all: it says where its lyrics are chosen.
      consoleStore.getState().setToast(nothingToShow());
      return false;
    }
    await putLowerThird(data, lyricTemplateOf(state), 'show');
    return true;
  } catch (error) {
    return fail(error);
  }
}

/** Whether a page step has anything to act on: the lyrics mode with lines to show. */
export function lyricStepAvailable(): boolean {
  const state = consoleStore.getState();
  return state.ltMode === 'lyrics' && lyricLinesOf(state).length > 0;
}

export async function stepLyricKey(direction: 1 | -1): Promise<boolean> {
  return lyricStepAvailable() ? stepLyrics(direction, FAILED) : false;
}
