// The broadcast's operator actions: Go Live All and Stop All, records the workspace gives
// the console through its registry entry. They run through the console's action door (so
// its guards apply whatever the source) and act on the streaming workspace's broadcast,
// which opens the door while it is shown, since the destination list and the Go Live rule
// are read there. Without the workspace Go Live All has nothing to do, but Stop All still
// ends a broadcast the workspace left running: the operator who moved on to the plan must
// be able to stop the stream from the keyboard without looking for its workspace first.
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { PREF_KEYS, readPref } from '../../store/prefs';
import { readLocale, translate } from '../../ui/i18n/translate';
import { recordDoor, type ActionRecord, type KeyBinding } from '../../shell/actionDoor';

export interface BroadcastDoor {
  /** The Go Live All rule of the workspace (no broadcast, nothing pending, a destination ready). */
  canStart: boolean;
  /** A broadcast runs and no start or stop is pending. */
  canStop: boolean;
  /** Goes live on every enabled destination; answers whether the broadcast started. */
  start(): Promise<boolean>;
  /** Ends the broadcast; answers whether it ended. */
  stop(): Promise<boolean>;
}

let door: BroadcastDoor | null = null;
/** Whether the last door closed on a running broadcast (the workspace left while live). */
let leftRunning = false;

/** Opens the door to a broadcast; the answer closes it again (only if it is still this one). */
export function openBroadcastDoor(next: BroadcastDoor): () => void {
  door = next;
  leftRunning = false;
  return () => {
    if (door !== next) return;
    door = null;
    leftRunning = next.canStop;
  };
}

export const canStartBroadcast = (): boolean => door?.canStart ?? false;
export const canStopBroadcast = (): boolean => (door ? door.canStop : leftRunning);

const toastInLocale = (key: 'streamer.openToGoLive' | 'streamer.error.stop', values?: Record<string, string>) =>
  consoleStore.getState().setToast(translate(readLocale(readPref(PREF_KEYS.locale)), key, values));

export async function startBroadcast(): Promise<boolean> {
  if (door) return door.canStart ? door.start() : false;
  // Pressed elsewhere: the destinations are chosen in the workspace, so the key says where
  // to go rather than doing nothing in silence (a broadcast still running needs no word).
  if (!leftRunning) toastInLocale('streamer.openToGoLive');
  return false;
}

export async function stopBroadcast(): Promise<boolean> {
  if (door) return door.canStop ? door.stop() : false;
  if (!leftRunning) return false;
  try {
    await invoke('stream_rtmp_stop');
    leftRunning = false;
    return true;
  } catch (error) {
    toastInLocale('streamer.error.stop', { message: messageOf(error) });
    return false;
  }
}

// Marked handled only when the action has something to do.
const broadcastKey = (letter: string): KeyBinding => ({ key: letter, ctrl: true, shift: true, prevent: 'ran' });

export const BROADCAST_ACTIONS = {
  broadcastStart: {
    labelKey: 'key.broadcastStart',
    group: 'sheet.group.recording',
    keys: [broadcastKey('l')],
    // Outside the workspace the key still answers, with where to go live from.
    enabled: () => canStartBroadcast() || (door === null && !leftRunning),
    perform: () => startBroadcast(),
  },
  broadcastStop: {
    labelKey: 'key.broadcastStop',
    group: 'sheet.group.recording',
    keys: [broadcastKey('e')],
    enabled: () => canStopBroadcast(),
    perform: () => stopBroadcast(),
  },
} satisfies Record<string, ActionRecord>;

/** The workspace's buttons run its records by name through the console's door. */
export const broadcastActions = recordDoor(BROADCAST_ACTIONS);
