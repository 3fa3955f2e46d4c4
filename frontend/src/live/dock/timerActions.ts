// What the timers panel does to the program. A started timer remembers the bus it
// went live on; Stop and Reset take a timer off that bus only while a timer is
// what the bus shows, so a verse sent live after the timer is never cleared.
import { invoke, messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import { buildTimerItem, isTimer } from './timerItem';

export type SendItem = (item: DisplayItem) => Promise<boolean>;
/** The console's clear action on one bus; says why itself when it fails. */
export type ClearBus = (busId: string) => Promise<boolean>;

const get = () => consoleStore.getState();
const PRIMARY = 'primary';

/** What the store shows live on a bus. */
export function liveOnBus(state: ConsoleState, busId: string): DisplayItem | null {
  return busId === PRIMARY ? state.liveItem : (state.outputBusItems[busId]?.liveItem ?? null);
}

/** The bus the panel's status speaks of: the started timer's, else the one the operator works on. */
export function timerBus(state: ConsoleState): string {
  return state.timerBusId ?? state.selectedOutputBusId;
}

/** What the store shows staged on a bus. */
function stagedOnBus(state: ConsoleState, busId: string): DisplayItem | null {
  return busId === PRIMARY ? state.stagedItem : (state.outputBusItems[busId]?.stagedItem ?? null);
}

/** Sends the timer live with its start; the panel counts it as running only when it went
 *  live. Sending live passes through the staged slot, so what the operator had staged
 *  there (the next verse, say) is staged again afterwards: a timer is shown beside the
 *  running order, it does not replace it. */
export async function startTimer(onLive: SendItem, onStage: SendItem): Promise<boolean> {
  const state = get();
  const busId = state.selectedOutputBusId;
  const staged = stagedOnBus(state, busId);
  const sent = await onLive(buildTimerItem(state, Date.now()));
  if (sent) get().setTimerRunning(busId);
  if (sent && staged && !isTimer(staged)) await onStage(staged);
  return sent;
}

export function stagePreview(onStage: SendItem): Promise<boolean> {
  return onStage(buildTimerItem(get(), null));
}

/** DISPLAY LIVE: the timer with its start, leaving the running flag as it is. */
export function displayLive(onLive: SendItem): Promise<boolean> {
  return onLive(buildTimerItem(get(), Date.now()));
}

/** What the back end shows live on the bus now: the store may not have heard of a later take yet. */
async function backendLive(busId: string): Promise<DisplayItem | null> {
  if (busId === PRIMARY) return invoke('get_current_item');
  return (await invoke('output_bus_snapshot', { busId })).live;
}

/** Clears the bus when, and only when, a timer is live on it. Resolves true unless a command failed. */
async function clearLiveTimer(busId: string, clear: ClearBus): Promise<boolean> {
  try {
    if (!isTimer(await backendLive(busId))) return true;
  } catch (error) {
    get().setBackendError(`Clear failed: ${messageOf(error)}`);
    return false;
  }
  return clear(busId);
}

/** Stop Timer: the flag drops only once the timer is off air (or was already gone). */
export async function stopTimer(clear: ClearBus): Promise<boolean> {
  const stopped = await clearLiveTimer(timerBus(get()), clear);
  if (stopped) get().setTimerRunning(null);
  return stopped;
}

/** Reset: the flag drops at once; a timer still on air is cleared without waiting. */
export function resetTimer(clear: ClearBus): void {
  const busId = timerBus(get());
  const timerOnAir = isTimer(liveOnBus(get(), busId));
  get().setTimerRunning(null);
  if (timerOnAir) void clearLiveTimer(busId, clear);
}
