// The operator's actions, one record each: the label the shortcut sheet shows,
// the keys that run it, whether it has something to do now, and what it does.
// The key table, the shortcut sheet and the rail's shortcuts are read from this
// table and from the workspaces' own records (their registry entries), and keys,
// buttons and menus all run an action through the one door (actionDoor.ts), so the
// dialog and text-field guards sit in one place; the take mark sits here.
import { emitWindowEvent, invoke, messageOf, type DisplayItem } from '../store/backend';
import { consoleStore, type ConsoleState } from '../store/consoleStore';
import { songPageNavigation, stepsThroughSong } from '../store/items';
import { heldSteps, itemSteps } from '../store/nextVerse';
import { savePlan } from '../store/planSave';
import { fetchSong, heldSong, heldSongs } from '../store/songCache';
import { frontDialog } from '../ui/dialogs/dialogStack';
import type { TranslationKey } from '../ui/i18n/en';
import { lyricStepAvailable, stepLyricKey, toggleLyricLowerThird } from './lowerThirdKeys';
import { hideLowerThird, showCurrentLyric } from '../live/lowerThird/ltActions';
import {
  recordAvailable,
  runRecord,
  type ActionRecord,
  type ActionSource,
  type KeyBinding,
  type RecordArgs,
} from './actionDoor';
import {
  addToSchedule,
  clearAll,
  clearLive,
  clearStaged,
  goLive,
  sendLive,
  stageItem,
  updateSettings,
} from './liveActions';
import { hasPlanCandidate, planCandidate } from './planCandidate';

export { sendLive } from './liveActions';
export {
  SHEET_GROUPS,
  isTextFieldFocused,
  keyGuard,
  passesOneLineField,
  recordAvailable,
  recordDoor,
  runRecord,
  type ActionRecord,
  type ActionSource,
  type KeyBinding,
  type RecordArgs,
  type RecordDoor,
  type SheetGroup,
} from './actionDoor';

const get = () => consoleStore.getState();

/** Runs a command with the busy name set; on failure sets the service error "<prefix><message>". */
async function withBusy(busy: string, prefix: string, run: () => Promise<unknown>): Promise<boolean> {
  get().setBusyAction(busy, true);
  try {
    await run();
    return true;
  } catch (error) {
    get().setBackendError(`${prefix}${messageOf(error)}`);
    return false;
  } finally {
    get().setBusyAction(busy, false);
  }
}

async function scheduleStep(direction: 1 | -1): Promise<boolean> {
  const { scheduleEntries, activeScheduleIdx } = get();
  if (scheduleEntries.length === 0) return false;
  const target =
    activeScheduleIdx === null ? (direction === 1 ? 0 : scheduleEntries.length - 1) : activeScheduleIdx + direction;
  const entry = scheduleEntries[target];
  if (!entry) return false;
  const sent = await sendLive(entry.item);
  if (sent) consoleStore.getState().setActiveScheduleIdx(target);
  return sent;
}

type Step = 'prev' | 'next' | 'first' | 'last';
const BACK_END_STEP: Record<Step, 'previous' | 'next' | 'first' | 'last'> = {
  prev: 'previous',
  next: 'next',
  first: 'first',
  last: 'last',
};

/** Where a step from the live item lands: a song's pages are the console's own; every other
 *  item steps by the back end's rule, held since it went live. */
const stepOf = (state: ConsoleState, which: Step): DisplayItem | null => {
  if (stepsThroughSong(state.liveItem)) {
    return (
      songPageNavigation(state.liveItem, {
        ...heldSongs(state),
        linesPerDisplay: state.ltLinesPerDisplay,
      })?.[which] ?? null
    );
  }
  const steps = heldSteps(state.liveItem, state.bibleVersion);
  return steps?.[BACK_END_STEP[which]] ?? null;
};

function navigate(which: Step): ActionRecord['perform'] {
  return async (state) => {
    const live = state.liveItem;
    if (!live) return false;
    if (stepsThroughSong(live)) {
      // A live song this window does not hold yet (it went live from another window) is
      // fetched first; the songs on air are otherwise held already.
      if (live.type === 'Song' && !heldSong(state, live.data.song_id)) {
        await fetchSong(live.data.song_id);
        state = consoleStore.getState();
      }
      const target = stepOf(state, which);
      return target ? sendLive(target) : false;
    }
    // A key pressed before the answer came waits for it.
    let target: DisplayItem | null;
    try {
      const steps = await itemSteps(live, state.bibleVersion);
      target = steps[BACK_END_STEP[which]] ?? null;
    } catch {
      return false;
    }
    return target ? sendLive(target) : false;
  };
}

/** In the lyrics mode a step moves the lyric lines; otherwise the action's own step. */
function lyricsOr(direction: 1 | -1, otherwise: ActionRecord['perform']): ActionRecord['perform'] {
  return (state, source) => (lyricStepAvailable() ? stepLyricKey(direction) : otherwise(state, source));
}

function nextVerseItem(state: ConsoleState): DisplayItem | null {
  return state.nextVerse ? { type: 'Verse', data: state.nextVerse } : null;
}

function openTab(tab: string): ActionRecord['perform'] {
  return async () => {
    get().setActiveTab(tab);
    return true;
  };
}

function mediaControl(action: string): ActionRecord['perform'] {
  return () =>
    emitWindowEvent('media-control', { action }).then(
      () => true,
      () => false,
    );
}

/** Takes are measured from the key press or click to the first painted frame in `output`. */
function markTake(): void {
  performance.mark('qv-take');
}

const key = (binding: string, more: Partial<KeyBinding> = {}): KeyBinding => ({
  key: binding,
  prevent: 'always',
  ...more,
});
const ctrl = (letter: string, more: Partial<KeyBinding> = {}): KeyBinding => key(letter, { ctrl: true, ...more });
const whenRan = (binding: string, more: Partial<KeyBinding> = {}): KeyBinding =>
  key(binding, { prevent: 'ran', ...more });

const workspaceAction = (workspace: string, labelKey: TranslationKey, fkey: string): ActionRecord => ({
  labelKey,
  group: 'sheet.group.workspaces',
  keys: [key(fkey)],
  workspace,
  perform: openTab(workspace),
});

export const ACTIONS = {
  // Output controls.
  /** Escape: closes the front dialog, else the shortcut sheet, else clears live. */
  escape: {
    labelKey: 'key.clearLive',
    group: 'sheet.group.output',
    keys: [key('Escape')],
    perform: async (state) => {
      const dialog = frontDialog();
      if (dialog) {
        dialog.escape();
        return true;
      }
      if (state.showShortcuts) {
        consoleStore.getState().setShortcutsOpen(false);
        return true;
      }
      return clearLive();
    },
  },
  goLive: {
    labelKey: 'key.goLive',
    group: 'sheet.group.output',
    keys: [whenRan('Enter', { chapterYields: true }), ctrl('g')],
    enabled: (state) => state.stagedItem !== null,
    perform: () => {
      markTake();
      return goLive();
    },
  },
  toggleBlackout: {
    labelKey: 'key.blackout',
    group: 'sheet.group.output',
    keys: [ctrl('b')],
    perform: async (state) => {
      if (state.busyActions.includes('blackout')) return false;
      state.setBusyAction('blackout', true);
      try {
        return await updateSettings({ ...state.settings, is_blanked: !state.settings.is_blanked });
      } finally {
        get().setBusyAction('blackout', false);
      }
    },
  },
  clearLive: {
    labelKey: 'key.clearLiveOnly',
    group: 'sheet.group.output',
    keys: [ctrl('l')],
    /** Callers that put their own item on a bus (a timer) pass that bus. */
    perform: (_state, _source, busId?: string) => clearLive(busId),
  },
  clearAll: {
    labelKey: 'key.clearAll',
    group: 'sheet.group.output',
    keys: [ctrl('x', { shift: true })],
    perform: () => clearAll(),
  },
  toggleOutput: {
    labelKey: 'key.toggleOutput',
    group: 'sheet.group.output',
    keys: [ctrl('o')],
    perform: async (state) =>
      !state.busyActions.includes('output') &&
      withBusy('output', 'Output window: ', () => invoke('toggle_output_window')),
  },

  // Live navigation.
  scheduleNext: {
    labelKey: 'key.scheduleNext',
    group: 'sheet.group.navigation',
    keys: [key('ArrowDown', { chapterYields: true })],
    perform: () => scheduleStep(1),
  },
  schedulePrev: {
    labelKey: 'key.schedulePrev',
    group: 'sheet.group.navigation',
    keys: [key('ArrowUp', { chapterYields: true })],
    perform: () => scheduleStep(-1),
  },
  // In the lyrics mode of the lower-third panel the arrows step its lines instead.
  navNext: {
    labelKey: 'key.navNext',
    group: 'sheet.group.navigation',
    keys: [whenRan('ArrowRight')],
    enabled: (state) => lyricStepAvailable() || stepOf(state, 'next') !== null,
    perform: lyricsOr(1, navigate('next')),
  },
  navPrev: {
    labelKey: 'key.navPrev',
    group: 'sheet.group.navigation',
    keys: [whenRan('ArrowLeft')],
    enabled: (state) => lyricStepAvailable() || stepOf(state, 'prev') !== null,
    perform: lyricsOr(-1, navigate('prev')),
  },
  navFirst: {
    labelKey: 'key.navFirst',
    group: 'sheet.group.navigation',
    keys: [whenRan('Home')],
    enabled: (state) => stepOf(state, 'first') !== null,
    perform: navigate('first'),
  },
  navLast: {
    labelKey: 'key.navLast',
    group: 'sheet.group.navigation',
    keys: [whenRan('End')],
    enabled: (state) => stepOf(state, 'last') !== null,
    perform: navigate('last'),
  },

  // Workspaces. The sheet lists the function keys first, then the Ctrl keys.
  openBible: workspaceAction('bible', 'key.wsBible', 'F1'),
  openSongs: workspaceAction('songs', 'key.wsSongs', 'F2'),
  openMedia: workspaceAction('media', 'key.wsMedia', 'F3'),
  openStudio: workspaceAction('studio', 'key.wsStudio', 'F4'),
  openLtDesigner: workspaceAction('lt-designer', 'key.wsLtDesigner', 'F5'),
  openSchedule: workspaceAction('schedule', 'key.wsSchedule', 'F6'),
  openProps: workspaceAction('props', 'key.wsProps', 'F7'),
  openCamera: {
    labelKey: 'key.wsCamera',
    group: 'sheet.group.workspaces',
    keys: [key('F8')],
    perform: async () => {
      consoleStore.getState().setMediaFilter('camera');
      get().setActiveTab('media');
      return true;
    },
  },
  toggleLiveTools: {
    labelKey: 'key.liveTools',
    group: 'sheet.group.workspaces',
    keys: [ctrl('t')],
    perform: async () => {
      consoleStore.getState().toggleBottomDeck();
      return true;
    },
  },
  openSettings: {
    labelKey: 'key.openSettings',
    group: 'sheet.group.workspaces',
    keys: [key('F9', { labelKey: 'key.wsSettings' }), ctrl('s')],
    workspace: 'settings',
    perform: openTab('settings'),
  },

  // Bible and verse.
  stageNextVerse: {
    labelKey: 'key.stageNextVerse',
    group: 'sheet.group.bible',
    keys: [whenRan('n')],
    enabled: (state) => state.nextVerse !== null,
    perform: async (state) => {
      const item = nextVerseItem(state);
      return item ? stageItem(item) : false;
    },
  },
  nextVerseLive: {
    labelKey: 'key.nextVerseLive',
    group: 'sheet.group.bible',
    keys: [ctrl('n')],
    enabled: (state) => state.nextVerse !== null,
    perform: async (state) => {
      const item = nextVerseItem(state);
      if (!item) return false;
      markTake();
      return sendLive(item);
    },
  },

  // Lower thirds.
  toggleLowerThird: {
    labelKey: 'key.lowerThird',
    group: 'sheet.group.lowerThirds',
    keys: [ctrl(' ')],
    perform: () => toggleLyricLowerThird(),
  },
  lyricNext: {
    labelKey: 'key.lyricNext',
    group: 'sheet.group.lowerThirds',
    keys: [whenRan('PageDown'), whenRan(' ')],
    enabled: () => lyricStepAvailable(),
    perform: () => stepLyricKey(1),
  },
  lyricPrev: {
    labelKey: 'key.lyricPrev',
    group: 'sheet.group.lowerThirds',
    keys: [whenRan('PageUp')],
    enabled: () => lyricStepAvailable(),
    perform: () => stepLyricKey(-1),
  },
  lyricShowHide: {
    labelKey: 'key.lyricShowHide',
    group: 'sheet.group.lowerThirds',
    keys: [whenRan('h')],
    enabled: (state) =>
      state.ltMode === 'lyrics' && (state.ltVisible || (state.ltSongId !== null && lyricStepAvailable())),
    perform: async (state) => {
      if (state.ltVisible) await hideLowerThird();
      else await showCurrentLyric();
      return true;
    },
  },

  // Media.
  mediaPlayPause: {
    labelKey: 'key.playPause',
    group: 'sheet.group.media',
    keys: [whenRan('k')],
    perform: mediaControl('video-play-pause'),
  },
  mediaRestart: {
    labelKey: 'key.restart',
    group: 'sheet.group.media',
    keys: [whenRan('r')],
    perform: mediaControl('video-restart'),
  },
  mediaMute: {
    labelKey: 'key.mute',
    group: 'sheet.group.media',
    keys: [whenRan('m')],
    perform: mediaControl('video-mute-toggle'),
  },

  // General.
  /** Adds an item to the service plan: a button's own item, or from the key the selection of
   *  the workspace in front (the selected verse, the selected deck). */
  addToPlan: {
    labelKey: 'key.addToPlan',
    group: 'sheet.group.general',
    keys: [whenRan('p')],
    enabled: (state) => hasPlanCandidate(state),
    perform: async (state, _source, item?: DisplayItem) => {
      let chosen = item ?? null;
      if (!chosen) {
        try {
          chosen = await planCandidate(state);
        } catch (error) {
          get().setBackendError(`Add to plan failed: ${messageOf(error)}`);
          return false;
        }
      }
      return chosen ? addToSchedule(chosen) : false;
    },
  },
  toggleShortcuts: {
    labelKey: 'key.showShortcuts',
    group: 'sheet.group.general',
    keys: [key('?')],
    perform: async () => {
      consoleStore.getState().toggleShortcuts();
      return true;
    },
  },

  // Without keys: the buttons of the top bar, the canvas and the workspaces.
  toggleLogs: {
    labelKey: 'shell.systemLogs',
    perform: async () => {
      consoleStore.getState().toggleLog();
      return true;
    },
  },
  savePlan: {
    labelKey: 'shell.savePlan',
    perform: () => savePlan(),
  },
  stageItem: {
    labelKey: 'canvas.stage',
    perform: async (_state, _source, item?: DisplayItem) => (item ? stageItem(item) : false),
  },
  /** Sends an item live at once (a workspace's Go live, a double Enter). */
  sendItemLive: {
    labelKey: 'bible.goLive',
    perform: async (_state, _source, item?: DisplayItem) => {
      if (!item) return false;
      markTake();
      return sendLive(item);
    },
  },
  clearStaged: {
    labelKey: 'canvas.clearState',
    perform: () => clearStaged(),
  },
  clearProgram: {
    labelKey: 'canvas.clear',
    perform: () => clearLive(),
  },
} satisfies Record<string, ActionRecord>;

export type ActionName = keyof typeof ACTIONS;

/** What a caller passes after the source: the arguments the action's own perform takes. */
export type ActionArgs<N extends ActionName> = RecordArgs<(typeof ACTIONS)[N]>;

const record = (name: ActionName): ActionRecord => ACTIONS[name];

/** Whether an action has something to do now (keys marked handled only then ask this). */
export function actionAvailable(name: ActionName, state: ConsoleState = get()): boolean {
  return recordAvailable(record(name), state);
}

/** The one entry of every operator action; answers whether it ran and succeeded. The
 *  key handler has already asked keyGuard (it knows which key was pressed); a dialog in
 *  front owns the keyboard and the pointer, so nothing behind it acts from any source:
 *  only the dialog's own confirming button (source 'dialog') acts while it is open. */
export async function runAction<N extends ActionName>(
  name: N,
  source: ActionSource,
  ...args: ActionArgs<N>
): Promise<boolean> {
  return runRecord(name, record(name), source, ...args);
}
