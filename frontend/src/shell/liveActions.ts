// The console's live actions: stage, take live, send live and clear, on the
// output bus the operator has chosen. Each writes the store at once where the
// result is foreseeable and puts the old values back when the command fails. A
// take on the primary output is one command: the back end applies the rules of a
// take for every door (the phones' too) and answers what it did.
import { serviceNotFound, type CommandResult, type Schedule, type Verse } from '../generated/contract';
import {
  asJson,
  invoke,
  messageOf,
  type DisplayItem,
  type PresentationSettings,
  type ScheduleEntry,
} from '../store/backend';
import { consoleStore } from '../store/consoleStore';
import { itemLabel, newUuid } from '../store/items';
import type { BusItems } from '../store/outputsSlice';
import { savePlan } from '../store/planSave';
import { PREF_KEYS, readPref } from '../store/prefs';
import { readLocale, translate } from '../ui/i18n/translate';

const get = () => consoleStore.getState();

export const VERSE_SPLIT_CACHE_LIMIT = 64;

/** Parts of whole verses split at a threshold, by verse key; the first inserted goes first. */
export const verseSplits = new Map<string, Verse[]>();
let stageGeneration = 0;

/** Forgets the cache and the generation (tests; a window starts with both empty). */
export function resetLiveActions(): void {
  verseSplits.clear();
  stageGeneration = 0;
}

export function verseKey(verse: Pick<Verse, 'book' | 'chapter' | 'verse' | 'version'>, threshold: number): string {
  return [verse.book, verse.chapter, verse.verse, verse.version, threshold].join('-');
}

function rememberSplit(key: string, parts: Verse[]): void {
  if (verseSplits.size >= VERSE_SPLIT_CACHE_LIMIT && !verseSplits.has(key)) {
    const first = verseSplits.keys().next().value;
    if (first !== undefined) verseSplits.delete(first);
  }
  verseSplits.set(key, parts);
}

function report(prefix: string, error: unknown): void {
  get().setBackendError(`${prefix}${messageOf(error)}`);
}

const busItems = (busId: string): BusItems => get().outputBusItems[busId] ?? { liveItem: null, stagedItem: null };

function setBus(busId: string, items: BusItems): void {
  get().setOutputBusItems(busId, items);
}

interface BusStep {
  /** The bus's items while the command runs, when the store shows the change at once. */
  during?: Partial<BusItems>;
  /** Sends the command; answers the items the bus holds after it, or the sentence
   *  to show when the command had nothing to do. */
  send(): Promise<Partial<BusItems> | string>;
  /** The items that come back as they were when the command fails. */
  restore: (keyof BusItems)[];
  /** The failure's sentence starts with this. */
  failure: string;
  busy?: string;
  /** False once a newer action has replaced this one: its failure is then left alone. */
  current?: () => boolean;
}

/** An action on an independent output bus (every action has one besides its primary form). */
async function onBus(busId: string, step: BusStep): Promise<boolean> {
  const before = busItems(busId);
  if (step.busy) get().setBusyAction(step.busy, true);
  if (step.during) setBus(busId, { ...before, ...step.during });
  try {
    const after = await step.send();
    if (typeof after === 'string') {
      get().setBackendError(after);
      return false;
    }
    if (Object.keys(after).length > 0) setBus(busId, { ...busItems(busId), ...after });
    return true;
  } catch (error) {
    if (step.current?.() ?? true) {
      const restored = Object.fromEntries(step.restore.map((key) => [key, before[key]]));
      setBus(busId, { ...busItems(busId), ...restored });
      report(step.failure, error);
    }
    return false;
  } finally {
    if (step.busy) get().setBusyAction(step.busy, false);
  }
}

/** The form of each live action on an independent bus: its command and what the bus
 *  holds after it. The primary output's forms are the exported actions' own. */
const BUS_ACTIONS = {
  stage: (busId: string, item: DisplayItem | null): BusStep => ({
    during: { stagedItem: item },
    send: async () => {
      if (item) await invoke('output_bus_stage_item', { busId, item });
      return {};
    },
    restore: ['stagedItem'],
    failure: 'Failed to stage on independent output: ',
  }),
  take: (busId: string): BusStep => ({
    send: async () => {
      const item = await invoke('output_bus_commit_staged', { busId });
      return item ? { liveItem: item, stagedItem: null } : 'Nothing staged to take live on this output';
    },
    restore: ['stagedItem'],
    failure: 'Failed to take independent output live: ',
    busy: 'goLive',
  }),
  send: (busId: string, item: DisplayItem | null): BusStep => ({
    send: async () => {
      const sent = item ? await splitWholeVerse(item) : null;
      if (typeof sent === 'string' || !sent) return sent ?? {};
      return { liveItem: (await invoke('output_bus_send_live_item', { busId, item: sent })) ?? sent, stagedItem: null };
    },
    restore: ['liveItem', 'stagedItem'],
    failure: 'Failed to send independent output live: ',
    busy: 'goLive',
  }),
  clearStaged: (busId: string): BusStep => ({
    send: async () => {
      await invoke('output_bus_clear_staged', { busId });
      return { stagedItem: null };
    },
    restore: ['stagedItem'],
    failure: 'Failed to clear independent preview: ',
  }),
  clearLive: (busId: string): BusStep => ({
    send: async () => {
      await invoke('output_bus_clear_live', { busId });
      return { liveItem: null };
    },
    restore: ['liveItem'],
    failure: 'Failed to clear independent output: ',
  }),
  clearAll: (busId: string): BusStep => ({
    send: async () => {
      await invoke('output_bus_clear', { busId });
      return { liveItem: null, stagedItem: null };
    },
    restore: ['liveItem', 'stagedItem'],
    failure: 'Clear All failed: ',
  }),
};

/** The one place that chooses which output an action reaches: the bus the operator has
 *  chosen (or the one a caller names) through its step, else the primary output's own
 *  form of the action. */
function onChosenOutput(
  action: keyof typeof BUS_ACTIONS,
  item: DisplayItem | null,
  primary: () => Promise<boolean>,
  current?: () => boolean,
  busId: string = get().selectedOutputBusId,
): Promise<boolean> {
  if (busId === 'primary') return primary();
  return onBus(busId, { ...BUS_ACTIONS[action](busId, item), current });
}

const verseItem = (verse: Verse): DisplayItem => ({ type: 'Verse', data: verse });

/** A whole verse becomes its first part when auto-split is on and it splits; the
 *  failure's sentence when the split failed. */
async function splitWholeVerse(item: DisplayItem): Promise<DisplayItem | string> {
  const settings = get().settings;
  if (item.type !== 'Verse' || !settings.auto_split_verses) return item;
  const verse = item.data;
  if (verse.verse_end != null || verse.split_index != null) return item;
  const threshold = settings.verse_split_threshold;
  const key = verseKey(verse, threshold);
  let parts = verseSplits.get(key);
  if (!parts) {
    try {
      parts = await invoke('split_verse', { verse, threshold });
    } catch (error) {
      return `Failed to split verse: ${messageOf(error)}`;
    }
    rememberSplit(key, parts);
  }
  return parts.length >= 2 && parts[0] ? verseItem(parts[0]) : item;
}

export async function stageItem(item: DisplayItem): Promise<boolean> {
  const generation = ++stageGeneration;
  const current = () => generation === stageGeneration;
  const before = get().stagedItem;
  const staged = await splitWholeVerse(item);
  if (typeof staged === 'string') {
    if (current()) get().setBackendError(staged);
    return false;
  }
  if (!current()) return false;
  get().setBusyAction('stage', true);
  try {
    return await onChosenOutput(
      'stage',
      staged,
      async () => {
        get().setStagedItem(staged);
        try {
          await invoke('stage_item', { item: staged });
          return true;
        } catch (error) {
          if (current()) {
            get().setStagedItem(before);
            report('Failed to stage item: ', error);
          }
          return false;
        }
      },
      current,
    );
  } finally {
    if (current()) get().setBusyAction('stage', false);
  }
}

/** Stages a verse; on the primary output the back end splits it, elsewhere it is staged as any item. */
export async function stageVerse(verse: Verse): Promise<boolean> {
  if (get().selectedOutputBusId !== 'primary') return stageItem(verseItem(verse));
  const generation = ++stageGeneration;
  const current = () => generation === stageGeneration;
  const before = get().stagedItem;
  const { auto_split_verses: autoSplit, verse_split_threshold: threshold } = get().settings;
  const key = verseKey(verse, threshold);
  get().setBusyAction('stage', true);
  try {
    const answer = await invoke('stage_verse', { verse, autoSplit, threshold });
    if (!current()) return false;
    if (answer.splits.length > 0) rememberSplit(key, answer.splits);
    get().setStagedItem(answer.item);
    return true;
  } catch (error) {
    if (current()) {
      get().setStagedItem(before);
      report('Failed to stage verse: ', error);
    }
    return false;
  } finally {
    if (current()) get().setBusyAction('stage', false);
  }
}

type TakeOutcome = NonNullable<CommandResult<'take'>>;

/** Keeps what a take answered in the console: the item on air, what it staged next, the
 *  parts of a split verse (for the arrows) and the lyric lower third it showed. */
function applyTake(outcome: TakeOutcome, beforeLive: DisplayItem | null): void {
  const state = get();
  const threshold = state.settings.verse_split_threshold;
  for (const parts of [outcome.liveSplits, outcome.nextSplits]) {
    if (parts[0]) rememberSplit(verseKey(parts[0], threshold), parts);
  }
  state.setLiveItem(outcome.live, beforeLive);
  if (outcome.stagedNext) state.setStagedItem(outcome.stagedNext);
  const taken = outcome.live.type === 'Song' ? outcome.live.data : null;
  if (outcome.lyricLowerThird && taken) {
    state.updateLowerThirdPanel({ ltSongId: taken.song_id, ltLineIndex: taken.line_start ?? 0, ltMode: 'lyrics' });
    state.setLtVisible(true);
  }
  if (outcome.warning) report('Failed to save settings: ', outcome.warning);
}

/** One take on the primary output: the item given, or the staged item. The back end
 *  applies every rule of a take (split, logo, lyric lower third, what is staged next). */
function takeOnPrimary(item: DisplayItem | null): Promise<TakeOutcome | null> {
  const state = get();
  const song = (item ?? state.stagedItem)?.type === 'Song';
  return invoke('take', {
    item,
    lyricLines: state.ltLinesPerDisplay,
    ltTemplate: song ? asJson(state.ltTemplate) : null,
  });
}

export function goLive(): Promise<boolean> {
  return onChosenOutput('take', null, goLiveOnPrimary);
}

async function goLiveOnPrimary(): Promise<boolean> {
  const beforeLive = get().liveItem;
  get().setBusyAction('goLive', true);
  let outcome: TakeOutcome | null;
  try {
    // Read by the take benchmark: when the command left the console (epoch clock).
    performance.mark('qv-take-invoke');
    outcome = await takeOnPrimary(null);
  } catch (error) {
    report('Failed to go live: ', error);
    return false;
  } finally {
    get().setBusyAction('goLive', false);
  }
  if (!outcome) {
    get().setBackendError('Nothing staged to go live');
    return false;
  }
  applyTake(outcome, beforeLive);
  return true;
}

const RECENT_LIMITS = { bible: 100, media: 50, presentation: 50 } as const;

function recordRecent(item: DisplayItem): void {
  const list =
    item.type === 'Verse' || item.type === 'Song'
      ? 'bible'
      : item.type === 'Media'
        ? 'media'
        : item.type === 'CustomSlide'
          ? 'presentation'
          : null;
  if (!list) return;
  const label = itemLabel(item);
  get().rememberRecent(list, item, (known) => itemLabel(known) === label, RECENT_LIMITS[list]);
}

export function sendLive(item: DisplayItem): Promise<boolean> {
  return onChosenOutput('send', item, () => sendLiveOnPrimary(item));
}

async function sendLiveOnPrimary(item: DisplayItem): Promise<boolean> {
  const { liveItem: beforeLive, stagedItem: beforeStaged } = get();
  get().setBusyAction('goLive', true);
  let outcome: TakeOutcome | null;
  try {
    outcome = await takeOnPrimary(item);
  } catch (error) {
    get().setStagedItem(beforeStaged);
    report('Failed to send live: ', error);
    return false;
  } finally {
    get().setBusyAction('goLive', false);
  }
  if (!outcome) return false;
  applyTake(outcome, beforeLive);
  recordRecent(item);
  return true;
}

export async function clearStaged(): Promise<boolean> {
  get().setBusyAction('clear', true);
  try {
    return await onChosenOutput('clearStaged', null, async () => {
      const before = get().stagedItem;
      try {
        await invoke('clear_staged');
        get().setStagedItem(null);
        return true;
      } catch (error) {
        get().setStagedItem(before);
        report('Failed to clear staged: ', error);
        return false;
      }
    });
  } finally {
    get().setBusyAction('clear', false);
  }
}

/** Clears the live item of the chosen output, or of `busId` when a caller names the bus
 *  its own item went live on (a timer). */
export async function clearLive(busId?: string): Promise<boolean> {
  get().setBusyAction('clearLive', true);
  try {
    return await onChosenOutput(
      'clearLive',
      null,
      async () => {
        const before = get().liveItem;
        try {
          await invoke('clear_live');
          get().clearLiveItem();
          return true;
        } catch (error) {
          get().setLiveItem(before);
          report('Clear failed: ', error);
          return false;
        }
      },
      undefined,
      busId,
    );
  } finally {
    get().setBusyAction('clearLive', false);
  }
}

/** Clear all acts on the output the operator works on: on an independent bus it
 *  empties that bus only; the primary output (with its lower third and props) is
 *  cleared only while the primary is chosen, so a key pressed while another bus
 *  is chosen never blanks the projector. */
export async function clearAll(): Promise<boolean> {
  get().setBusyAction('clear', true);
  try {
    const cleared = await onChosenOutput('clearAll', null, async () => {
      const { liveItem, stagedItem, propItems } = get();
      try {
        await invoke('clear_all');
        get().clearAllLive();
        return true;
      } catch (error) {
        get().updateLive({ liveItem, stagedItem, propItems });
        report('Clear All failed: ', error);
        return false;
      }
    });
    // After a rehearsal the next walk through the plan begins at its first entry.
    if (cleared) get().setActiveScheduleIdx(null);
    return cleared;
  } finally {
    get().setBusyAction('clear', false);
  }
}

export async function updateSettings(settings: PresentationSettings): Promise<boolean> {
  const before = get().settings;
  get().setSettings(settings);
  try {
    await invoke('save_settings', { settings });
    return true;
  } catch (error) {
    get().setSettings(before);
    report('Failed to save settings: ', error);
    return false;
  }
}

/** The add toast, in the operator's language (it is read at once, beside the workspace's own words). */
function addToast(item: DisplayItem): string {
  const locale = readLocale(readPref(PREF_KEYS.locale));
  if (item.type !== 'Song') return translate(locale, 'plan.added');
  const total = item.data.total_slides > 0 ? item.data.total_slides : 1;
  return translate(locale, total === 1 ? 'plan.addedSongOne' : 'plan.addedSong', {
    title: item.data.title,
    count: total,
  });
}

/** The back end's sentence for a service id it does not know (generated from the core's). */
export { serviceNotFound };

/** Adds an item to a stored service. A new service is made only when the id is truly
 *  unknown; any other load failure stops, so a stored service is never overwritten
 *  with a plan that holds only the new entry. */
export async function addToService(item: DisplayItem, serviceId: string, sceneId?: string): Promise<boolean> {
  try {
    let service: Schedule;
    try {
      service = await invoke('load_service', { id: serviceId });
    } catch (error) {
      if (messageOf(error) !== serviceNotFound(serviceId)) throw error;
      service = { id: serviceId, name: 'Service', items: [] };
    }
    const entry: ScheduleEntry = { id: newUuid(), item, ...(sceneId ? { scene_id: sceneId } : {}) };
    const extended = { ...service, items: [...service.items, entry] };
    await invoke('save_service', { schedule: extended });
    get().openService(serviceId, extended.items);
    const services = await invoke('list_services');
    get().setServices(services);
    get().setToast(addToast(item));
    return true;
  } catch (error) {
    report('Add to service failed: ', error);
    return false;
  }
}

/** Adds an item to the plan. With several services the operator first chooses the one it
 *  joins (the add-to-plan chooser then runs addToService); otherwise it joins the open
 *  plan, which is saved at once, without the save's own toast. */
export async function addToSchedule(item: DisplayItem, sceneId?: string): Promise<boolean> {
  if (get().services.length > 1) {
    get().openAddToPlan(item, sceneId ?? null);
    return true;
  }
  const entry: ScheduleEntry = { id: newUuid(), item, ...(sceneId ? { scene_id: sceneId } : {}) };
  get().setScheduleEntries([...get().scheduleEntries, entry]);
  get().setToast(addToast(item));
  return savePlan(false);
}

/** Removes a plan entry (undoable through the plan's history) and saves the plan. */
export async function removeScheduleEntry(entryId: string): Promise<boolean> {
  const { scheduleEntries, activeScheduleIdx, pushScheduleState } = get();
  const remaining = scheduleEntries.filter((entry) => entry.id !== entryId);
  pushScheduleState(remaining);
  if (activeScheduleIdx !== null && remaining.length <= activeScheduleIdx) {
    get().setActiveScheduleIdx(null);
  }
  return savePlan();
}
