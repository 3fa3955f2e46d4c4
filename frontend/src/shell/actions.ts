// The one door for operator actions: keys, buttons and menus all call
// runAction(name, source). The guard lives here: while a dialog is open or a
// text field has the focus, no key reaches a live action; Escape then belongs
// to the front dialog.
import { emitWindowEvent, invoke, messageOf, type DisplayItem } from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import { itemNavigation } from '../store/items';
import { frontDialog, isAnyDialogOpen } from '../ui/dialogs/dialogStack';
import { savePlan } from '../workspaces/schedule/actions';
import { lyricStepAvailable, stepLyricKey, toggleLyricLowerThird } from './lowerThirdKeys';
import { clearAll, clearLive, goLive, sendLive, stageItem, updateSettings } from './liveActions';

export { sendLive } from './liveActions';

export type ActionSource = 'key' | 'button' | 'menu';

const get = () => consoleStore.getState();

/** Runs a command with the busy name set; on failure sets the service error "<prefix><message>". */
async function withBusy(
  busy: string,
  prefix: string,
  run: () => Promise<unknown>,
  rollback?: () => void,
): Promise<boolean> {
  get().setBusyAction(busy, true);
  try {
    await run();
    return true;
  } catch (error) {
    rollback?.();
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

async function navigate(which: 'prev' | 'next' | 'first' | 'last'): Promise<boolean> {
  const navigation = itemNavigation(get().liveItem, { studioSlides: get().studioSlides });
  const target = navigation?.[which];
  return target ? sendLive(target) : false;
}

function nextVerseItem(): DisplayItem | null {
  const verse = get().nextVerse;
  return verse ? { type: 'Verse', data: verse } : null;
}

function openTab(tab: string): boolean {
  get().setActiveTab(tab);
  return true;
}

function mediaControl(action: string): Promise<boolean> {
  return emitWindowEvent('media-control', { action }).then(
    () => true,
    () => false,
  );
}

export const ACTIONS = {
  toggleShortcuts: async () => {
    consoleStore.getState().toggleShortcuts();
    return true;
  },
  toggleLogs: async () => {
    consoleStore.getState().toggleLog();
    return true;
  },
  /** Escape: closes the front dialog, else the shortcut sheet, else clears live. */
  escape: async () => {
    const dialog = frontDialog();
    if (dialog) {
      dialog.escape();
      return true;
    }
    if (get().showShortcuts) {
      consoleStore.getState().setShortcutsOpen(false);
      return true;
    }
    return clearLive();
  },
  clearLive,
  goLive: () => {
    // Takes are measured from the key press to the first painted frame in `output`.
    performance.mark('qv-take');
    return goLive();
  },
  clearAll,
  toggleOutput: async () => {
    if (get().busyActions.includes('output')) return false;
    return withBusy('output', 'Output window: ', () => invoke('toggle_output_window'));
  },
  toggleBlackout: async () => {
    if (get().busyActions.includes('blackout')) return false;
    get().setBusyAction('blackout', true);
    try {
      return await updateSettings({ ...get().settings, is_blanked: !get().settings.is_blanked });
    } finally {
      get().setBusyAction('blackout', false);
    }
  },
  toggleLiveTools: async () => {
    consoleStore.getState().toggleBottomDeck();
    return true;
  },
  openSettings: async () => openTab('settings'),
  openBible: async () => openTab('bible'),
  openSongs: async () => openTab('songs'),
  openMedia: async () => openTab('media'),
  openStudio: async () => openTab('studio'),
  openLtDesigner: async () => openTab('lt-designer'),
  openSchedule: async () => openTab('schedule'),
  openProps: async () => openTab('props'),
  openCamera: async () => {
    consoleStore.getState().setMediaFilter('camera');
    return openTab('media');
  },
  stageNextVerse: async () => {
    const item = nextVerseItem();
    return item ? stageItem(item) : false;
  },
  nextVerseLive: async () => {
    const item = nextVerseItem();
    return item ? sendLive(item) : false;
  },
  navNext: () => navigate('next'),
  navPrev: () => navigate('prev'),
  navFirst: () => navigate('first'),
  navLast: () => navigate('last'),
  scheduleNext: () => scheduleStep(1),
  schedulePrev: () => scheduleStep(-1),
  toggleLowerThird: toggleLyricLowerThird,
  lyricNext: () => stepLyricKey(1),
  lyricPrev: () => stepLyricKey(-1),
  mediaPlayPause: () => mediaControl('video-play-pause'),
  mediaRestart: () => mediaControl('video-restart'),
  mediaMute: () => mediaControl('video-mute-toggle'),
  savePlan,
} satisfies Record<string, () => Promise<boolean>>;

export type ActionName = keyof typeof ACTIONS;

/** Whether an action has something to do now; keys whose press is marked handled
 *  only then (Enter, arrows, Home, End) ask this synchronously. */
export function actionAvailable(name: ActionName): boolean {
  const state = get();
  switch (name) {
    case 'goLive':
      return state.stagedItem !== null;
    case 'stageNextVerse':
    case 'nextVerseLive':
      return state.nextVerse !== null;
    case 'navNext':
    case 'navPrev':
    case 'navFirst':
    case 'navLast': {
      const navigation = itemNavigation(state.liveItem, { studioSlides: state.studioSlides });
      const which = { navNext: 'next', navPrev: 'prev', navFirst: 'first', navLast: 'last' } as const;
      return Boolean(navigation?.[which[name]]);
    }
    case 'lyricNext':
    case 'lyricPrev':
      return lyricStepAvailable();
    default:
      return true;
  }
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

/** Why a key may not run an action now, or null when it may. */
export function keyGuard(name: ActionName): string | null {
  if (isTextFieldFocused()) return 'a text field has the focus';
  if (isAnyDialogOpen() && name !== 'escape') return 'a dialog is open';
  return null;
}

/** The one entry of every operator action; answers whether it ran and succeeded. */
export async function runAction(name: ActionName, source: ActionSource): Promise<boolean> {
  if (source === 'key' && keyGuard(name) !== null) return false;
  return ACTIONS[name]();
}
