// The operator's actions, one record each: the label the shortcut sheet shows,
// the keys that run it, whether it has something to do now, and what it does.
// The key table, the shortcut sheet and the rail's shortcuts are read from this
// table, and keys, buttons and menus all run an action through runAction(name,
// source), so the dialog and text-field guards and the take mark sit in one place.
import { emitWindowEvent, invoke, messageOf, type DisplayItem } from '../store/backend';
import { consoleStore, type ConsoleState } from '../store/consoleStore';
import { itemNavigation } from '../store/items';
import { fetchSong, heldSong, heldSongs } from '../store/songCache';
import { frontDialog, isAnyDialogOpen } from '../ui/dialogs/dialogStack';
import type { TranslationKey } from '../ui/i18n/en';
import { savePlan } from '../workspaces/schedule/actions';
import {
  clearAssistant,
  rateSuggestion,
  startListening,
  stopListening,
} from '../workspaces/assistant/assistantActions';
import type { FeedbackKind } from '../workspaces/assistant/assistantLogic';
import {
  abortRecording,
  canStartRecording,
  canStopRecording,
  startRecording,
  stopRecording,
} from '../workspaces/recordings/recorderActions';
import {
  canStartBroadcast,
  canStopBroadcast,
  startBroadcast,
  stopBroadcast,
} from '../workspaces/streaming/broadcastActions';
import type { ScriptureSuggestion } from '../generated/contract';
import { lyricStepAvailable, stepLyricKey, toggleLyricLowerThird } from './lowerThirdKeys';
import { hideLowerThird, showCurrentLyric } from '../live/lowerThird/ltActions';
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

import type { ActionSource } from '../store/actionSource';
export type { ActionSource } from '../store/actionSource';

/** The groups of the shortcut sheet, in the order it shows them. */
export const SHEET_GROUPS = [
  'sheet.group.output',
  'sheet.group.navigation',
  'sheet.group.workspaces',
  'sheet.group.bible',
  'sheet.group.lowerThirds',
  'sheet.group.songRunner',
  'sheet.group.media',
  'sheet.group.recording',
  'sheet.group.general',
] as const satisfies readonly TranslationKey[];
export type SheetGroup = (typeof SHEET_GROUPS)[number];

export interface KeyBinding {
  /** The key as KeyboardEvent.key reports it (letters in lower case). */
  key: string;
  ctrl?: boolean;
  /** Shift as part of the combination; absent: Shift is not looked at (except with Ctrl). */
  shift?: boolean;
  /** Whether the press is marked handled: 'always', or 'ran' (only when the action has something to do). */
  prevent: 'always' | 'ran';
  /** Ignored inside the chapter view (data-keyboard-scope="chapter"), which uses the key itself. */
  chapterYields?: boolean;
  /** The sheet's description of this key when it differs from the action's label. */
  labelKey?: TranslationKey;
}

export interface ActionRecord {
  labelKey: TranslationKey;
  /** Where the sheet lists the action's keys. */
  group?: SheetGroup;
  keys?: readonly KeyBinding[];
  /** The workspace the action opens; the rail shows the action's key beside it. */
  workspace?: string;
  /** Whether the action has something to do now; absent: always. */
  enabled?(state: ConsoleState): boolean;
  /** Runs the action; answers whether it ran and succeeded. Each record names the
   *  arguments its callers pass after the source (the item of item actions, a device and
   *  its new role); runAction takes exactly those. */
  perform(state: ConsoleState, source: ActionSource, ...args: never[]): Promise<boolean>;
}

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
const stepOf = (state: ConsoleState, which: Step) =>
  itemNavigation(state.liveItem, {
    studioSlides: state.studioSlides,
    ...heldSongs(state),
    linesPerDisplay: state.ltLinesPerDisplay,
  })?.[which] ?? null;

function navigate(which: Step): ActionRecord['perform'] {
  return async (state) => {
    // A live song this window does not hold yet (it went live from another window) is
    // fetched first; the songs on air are otherwise held already.
    const live = state.liveItem;
    if (live?.type === 'Song' && !heldSong(state, live.data.song_id)) {
      await fetchSong(live.data.song_id);
      state = consoleStore.getState();
    }
    const target = stepOf(state, which);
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

/** A rating of one detected verse: callers pass the card's suggestion. */
const rateAction = (kind: FeedbackKind) => ({
  labelKey: `assistant.feedback.${kind}` as TranslationKey,
  perform: async (_state: ConsoleState, _source: ActionSource, suggestion?: ScriptureSuggestion) =>
    rateSuggestion(kind, suggestion),
});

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

  // Recording and streaming: the recorder follows the console from every workspace; the
  // broadcast is started and stopped where its destinations are shown.
  recordingStart: {
    labelKey: 'key.recordingStart',
    group: 'sheet.group.recording',
    keys: [ctrl('r', { shift: true, prevent: 'ran' })],
    enabled: () => canStartRecording(),
    perform: () => startRecording(),
  },
  recordingStop: {
    labelKey: 'key.recordingStop',
    group: 'sheet.group.recording',
    keys: [ctrl('s', { shift: true, prevent: 'ran' })],
    enabled: () => canStopRecording(),
    perform: () => stopRecording(),
  },
  /** Abort has no key: it throws the recording away. */
  recordingAbort: {
    labelKey: 'key.recordingAbort',
    enabled: () => canStopRecording(),
    perform: () => abortRecording(),
  },
  broadcastStart: {
    labelKey: 'key.broadcastStart',
    group: 'sheet.group.recording',
    keys: [ctrl('l', { shift: true, prevent: 'ran' })],
    enabled: () => canStartBroadcast(),
    perform: () => startBroadcast(),
  },
  broadcastStop: {
    labelKey: 'key.broadcastStop',
    group: 'sheet.group.recording',
    keys: [ctrl('e', { shift: true, prevent: 'ran' })],
    enabled: () => canStopBroadcast(),
    perform: () => stopBroadcast(),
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
  // The Live Scripture Assistant: its header strip, transcript pane and cards.
  assistantStart: {
    labelKey: 'assistant.startTip',
    // Without an input the operator is taken where it is chosen, as the Settings action does.
    perform: (state, source) => startListening(() => openTab('settings')(state, source)),
  },
  assistantStop: {
    labelKey: 'assistant.stopTip',
    perform: () => stopListening(),
  },
  assistantClear: {
    labelKey: 'assistant.clear',
    perform: async () => clearAssistant(),
  },
  assistantRateCorrect: rateAction('correct'),
  assistantRateWrong: rateAction('wrong'),
  assistantRateNotQuote: rateAction('not_quote'),
  assistantSuppress: rateAction('suppress'),
} satisfies Record<string, ActionRecord>;

export type ActionName = keyof typeof ACTIONS;

/** What a caller passes after the source: the arguments the action's own perform takes. */
export type ActionArgs<N extends ActionName> =
  Parameters<(typeof ACTIONS)[N]['perform']> extends [unknown, unknown, ...infer Args] ? Args : [];

const record = (name: ActionName): ActionRecord => ACTIONS[name];

/** Whether an action has something to do now (keys marked handled only then ask this). */
export function actionAvailable(name: ActionName, state: ConsoleState = get()): boolean {
  return recordAvailable(record(name), state);
}

export function recordAvailable(action: ActionRecord, state: ConsoleState = get()): boolean {
  return action.enabled?.(state) ?? true;
}

/** Whether the focused element takes typed text (keys then belong to it). */
export function isTextFieldFocused(doc: Document = document): boolean {
  const element = doc.activeElement as HTMLElement | null;
  if (!element) return false;
  if (element.isContentEditable) return true;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(
      element.type,
    );
  }
  return false;
}

/** Whether a one-line text field (not a text area or rich text) has the focus. */
function oneLineFieldFocused(doc: Document = document): boolean {
  const element = doc.activeElement;
  return element instanceof HTMLInputElement && !element.isContentEditable && isTextFieldFocused(doc);
}

/** Whether a key types nothing into a one-line field: a Ctrl combination of ours or a
 *  function key. Such keys reach the console from a reference field; every other key
 *  (letters, Enter, arrows, Home, End, Escape) belongs to the field. Text areas and rich
 *  text keep every key, since Ctrl+B or Ctrl+L edit there. */
export function passesOneLineField(binding: Pick<KeyBinding, 'key' | 'ctrl'>): boolean {
  return Boolean(binding.ctrl) || /^F\d{1,2}$/.test(binding.key);
}

/** Why a key may not run an action now, or null when it may. */
export function keyGuard(name: string, binding?: KeyBinding, doc: Document = document): string | null {
  if (isTextFieldFocused(doc) && !(binding && passesOneLineField(binding) && oneLineFieldFocused(doc))) {
    return 'a text field has the focus';
  }
  if (isAnyDialogOpen() && name !== 'escape') return 'a dialog is open';
  return null;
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

/** Runs a record by name, a console action or a workspace's own (a key row's), behind the
 *  same dialog guard as runAction. */
export async function runRecord(
  name: string,
  action: ActionRecord,
  source: ActionSource,
  ...args: unknown[]
): Promise<boolean> {
  if (isAnyDialogOpen() && name !== 'escape' && source !== 'dialog') return false;
  const perform = action.perform as (state: ConsoleState, from: ActionSource, ...rest: unknown[]) => Promise<boolean>;
  return perform(get(), source, ...args);
}
