// Start-up loading of a window's store. Listeners first; then wait for the back
// end; then twelve loads in parallel, each with a default; then the events that
// arrived meanwhile, in order; then the background loads.
//
// States: idle → waiting (status polls) → loading → replaying → initialised,
// or waiting → unavailable (initialised, backendAvailable false).
import {
  invoke,
  listenTo,
  messageOf,
  type DisplayItem,
  type LowerThird,
  type LtTemplate,
  type MediaItem,
  type PresentationSettings,
  type PresentationSnapshot,
  type PresentationSummary,
  type PropItem,
  type ScheduleEntry,
  type ServiceSummary,
  type Song,
  type SongListing,
  type StartupStatus,
} from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { normalizeSong } from '../songs/songFunctions';
import type { RecentItems } from './liveSlice';
import { isRecord } from '../lib/records';
import { newUuid } from './items';
import type { BusItems } from './outputsSlice';
import type { ListenerRow } from './listenerTypes';
import { PREF_KEYS, readPref, readSessionBibleVersion } from './prefs';
import { serviceNotFound } from '../generated/contract';
import { reportOperatorWarning } from './warnings';

export interface HydrationOptions {
  statusAttempts: number;
  retryDelayMs: number;
}

export const DEFAULT_HYDRATION: HydrationOptions = { statusAttempts: 15, retryDelayMs: 1000 };

// Start-up milestones for the end-to-end measurements.
const mark = (name: string) => globalThis.performance?.mark?.(name);

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

/** A load's outcome: its value, or the failure's sentence. */
type Loaded<T> = { ok: true; value: T } | { ok: false; error: string };

async function load<T>(promise: Promise<T>): Promise<Loaded<T>> {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

const orDefault = <T>(loaded: Loaded<T>, fallback: T): T =>
  loaded.ok && loaded.value != null ? loaded.value : fallback;
const listOr = <T>(loaded: Loaded<unknown>): T[] =>
  loaded.ok && Array.isArray(loaded.value) ? (loaded.value as T[]) : [];

export interface WorkspaceKeysLoaded {
  recents: boolean;
  scheduleHistory: boolean;
  lowerThirdDraft: boolean;
}

/** Which of the workspace keys have loaded (or failed); persistence writes a key only once it
 *  has, so that a start-up never overwrites what the operator left with the empty defaults. */
export const workspaceKeys: WorkspaceKeysLoaded = { recents: false, scheduleHistory: false, lowerThirdDraft: false };

/** The workspace key of the lower third's typed texts: a nameplate or message prepared the day
 *  before is still there after a restart or a language change. */
export const LOWER_THIRD_DRAFT_KEY = 'lower_third_draft';
/** The texts are the operator's; a stored value past this many characters per field is cut. */
export const LOWER_THIRD_DRAFT_MAX_CHARS = 20_000;

export interface LowerThirdDraft {
  name: string;
  title: string;
  freeText: string;
}

/** The stored texts; a missing or non-text field stays as the console has it. */
export function readLowerThirdDraft(stored: unknown): Partial<Pick<ConsoleState, 'ltName' | 'ltTitle' | 'ltFreeText'>> {
  if (!isRecord(stored)) return {};
  const text = (value: unknown) =>
    typeof value === 'string' ? value.slice(0, LOWER_THIRD_DRAFT_MAX_CHARS) : undefined;
  const draft: Partial<Pick<ConsoleState, 'ltName' | 'ltTitle' | 'ltFreeText'>> = {};
  const name = text(stored.name);
  const title = text(stored.title);
  const freeText = text(stored.freeText);
  if (name !== undefined) draft.ltName = name;
  if (title !== undefined) draft.ltTitle = title;
  if (freeText !== undefined) draft.ltFreeText = freeText;
  return draft;
}

/** The translation a window starts in: the one it worked in before a reload of the page,
 *  else the settings' default, else the first enabled one. */
export function chooseBibleVersion(
  versions: string[],
  settings: PresentationSettings | null,
  current: string | null = null,
): string {
  const disabled = new Set(settings?.disabled_bible_versions ?? []);
  const enabled = versions.filter((version) => !disabled.has(version));
  if (current && enabled.includes(current)) return current;
  const preferred = settings?.default_bible_version;
  if (preferred && enabled.includes(preferred)) return preferred;
  return enabled[0] ?? versions[0] ?? '';
}

export function readScheduleEntries(schedule: unknown): ScheduleEntry[] {
  const items = (schedule as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return [];
  return items.map((raw) => {
    const entry = (raw ?? {}) as Record<string, unknown>;
    const id = typeof entry.id === 'string' && entry.id.length > 0 ? entry.id : newUuid();
    if ('item' in entry) {
      const sceneId = typeof entry.scene_id === 'string' ? { scene_id: entry.scene_id } : {};
      return { id, item: entry.item as DisplayItem, ...sceneId };
    }
    return { id: newUuid(), item: entry as DisplayItem };
  });
}

/** The service the console opens at start: the one it had open on this machine when that is
 *  still saved (or when the list of services is unknown), else the first saved one, else "default". */
export function chooseOpenService(known: ServiceSummary[] | null, remembered: string | null): string {
  if (remembered && (known === null || known.some((service) => service.id === remembered))) return remembered;
  return known?.[0]?.id ?? remembered ?? 'default';
}

export interface OpenPlan {
  serviceId: string;
  /** The service's stored plan, or the failure that keeps it from being saved over. */
  plan: Loaded<unknown>;
}

/** Loads the plan the console opens: the same stored service that saving the plan writes, so
 *  what was saved is what comes back. Only an installation with no saved service at all takes
 *  the older single stored schedule, which its first save then keeps as that service. */
export async function loadOpenPlan(
  services: Loaded<unknown>,
  schedule: () => Promise<Loaded<unknown>>,
): Promise<OpenPlan> {
  const known = services.ok && Array.isArray(services.value) ? (services.value as ServiceSummary[]) : null;
  const serviceId = chooseOpenService(known, readPref(PREF_KEYS.activeServiceId) || null);
  const plan = await load(invoke('load_service', { id: serviceId }));
  if (plan.ok || plan.error !== serviceNotFound(serviceId)) return { serviceId, plan };
  // A service not saved yet: it starts empty, unless nothing was ever saved as a service.
  if (known !== null && known.length > 0) return { serviceId, plan: { ok: true, value: { items: [] } } };
  return { serviceId, plan: await schedule() };
}

async function waitForBackend(options: HydrationOptions): Promise<StartupStatus | null> {
  for (let attempt = 1; attempt <= options.statusAttempts; attempt++) {
    try {
      return await invoke('get_startup_status');
    } catch {
      await sleep(options.retryDelayMs);
    }
  }
  return null;
}

async function loadEverything() {
  const [versions, media, studio, schedule, songs, hymns, templates, settings, props, services, dataDir, snapshot] =
    await Promise.all([
      load(invoke('get_bible_versions')),
      load(invoke('list_media')),
      load(invoke('list_studio_presentations')),
      load(invoke('load_schedule')),
      load(invoke('list_songs')),
      load(invoke('get_hymn_library')),
      load(invoke('load_lt_templates')),
      load(invoke('get_settings')),
      load(invoke('get_props')),
      load(invoke('list_services')),
      load(invoke('get_app_data_dir')),
      load(invoke('presentation_snapshot')),
    ]);
  const open = await loadOpenPlan(services, async () => schedule);
  return { versions, media, studio, open, songs, hymns, templates, settings, props, services, dataDir, snapshot };
}

function applyLoads(loads: Awaited<ReturnType<typeof loadEverything>>): void {
  const state = consoleStore.getState();
  const settings = orDefault<PresentationSettings | null>(loads.settings, null);
  const versions = listOr<string>(loads.versions);
  const templates = listOr<LtTemplate>(loads.templates);
  const savedTemplates = templates.length > 0 ? templates : [state.ltTemplate];
  const activeTemplateId = readPref(PREF_KEYS.activeLtTemplateId);
  const services = listOr<ServiceSummary>(loads.services);
  const update: Partial<ConsoleState> = {
    media: listOr<MediaItem>(loads.media),
    studioList: listOr<PresentationSummary>(loads.studio),
    activeServiceId: loads.open.serviceId,
    scheduleEntries: readScheduleEntries(orDefault<unknown>(loads.open.plan, { items: [] })),
    songs: listOr<SongListing>(loads.songs),
    hymnLibrary: listOr<Song>(loads.hymns).map(normalizeSong),
    ltSavedTemplates: savedTemplates,
    ltTemplate: savedTemplates.find((template) => template.id === activeTemplateId) ?? savedTemplates[0],
    availableVersions: versions,
    bibleVersion: chooseBibleVersion(versions, settings ?? state.settings, readSessionBibleVersion()),
    propItems: listOr<PropItem>(loads.props),
    services:
      services.length > 0
        ? services
        : [{ id: 'default', name: 'Sunday Service', item_count: 0, updated_at: Date.now() }],
  };
  const dataDir = orDefault<string | null>(loads.dataDir, null);
  if (dataDir !== null) update.appDataDir = dataDir;
  if (settings !== null) update.settings = settings;
  consoleStore.setState(update);

  // A whole list that failed to load stays marked, so no save can replace the stored one with the default.
  state.setListLoad('schedule', loads.open.plan.ok ? null : loads.open.plan.error);
  state.setListLoad('ltTemplates', loads.templates.ok ? null : loads.templates.error);
  const snapshot = orDefault<PresentationSnapshot | null>(loads.snapshot, null);
  const propsKnown = loads.props.ok || Array.isArray(snapshot?.props);
  state.setListLoad('props', propsKnown ? null : (loads.props as { error: string }).error);

  if (snapshot !== null) {
    consoleStore.setState({
      liveItem: snapshot.live ?? null,
      stagedItem: snapshot.staged ?? null,
      ...(snapshot.settings ? { settings: snapshot.settings } : {}),
      propItems: Array.isArray(snapshot.props) ? snapshot.props : [],
      currentLowerThird: (snapshot.lower_third as LowerThird | null) ?? null,
      ltVisible: Boolean(snapshot.lower_third),
    });
  } else {
    invoke('get_current_item').then(
      (item) => consoleStore.setState({ liveItem: item ?? null }),
      (error) => reportOperatorWarning(`Failed to hydrate live item: ${messageOf(error)}`),
    );
  }
}

/** The stored recent lists; a list that is missing or no list starts empty. */
function readRecents(stored: Record<string, unknown>): RecentItems {
  const listOf = (value: unknown) => (Array.isArray(value) ? (value as DisplayItem[]) : []);
  return { bible: listOf(stored.bible), media: listOf(stored.media), presentation: listOf(stored.presentation) };
}

function startBackgroundLoads(): Promise<unknown> {
  const warn = (what: string) => (error: unknown) => reportOperatorWarning(`${what}: ${messageOf(error)}`);
  const recents = invoke('load_workspace', { key: 'recents' })
    .then((value) => {
      if (isRecord(value)) consoleStore.setState({ recentItems: readRecents(value) });
    }, warn('Failed to restore recents'))
    .finally(() => (workspaceKeys.recents = true));
  const history = invoke('load_workspace', { key: 'schedule_history' })
    .then((stored) => {
      const value = stored as { past?: unknown; future?: unknown } | null;
      if (value && Array.isArray(value.past) && Array.isArray(value.future)) {
        consoleStore.setState({
          pastScheduleStates: value.past as ScheduleEntry[][],
          futureScheduleStates: value.future as ScheduleEntry[][],
        });
      }
    }, warn('Failed to restore schedule history'))
    .finally(() => (workspaceKeys.scheduleHistory = true));
  const lowerThird = invoke('load_workspace', { key: LOWER_THIRD_DRAFT_KEY })
    .then((stored) => consoleStore.setState(readLowerThirdDraft(stored)), warn('Failed to restore the lower third'))
    .finally(() => (workspaceKeys.lowerThirdDraft = true));
  const scenes = invoke('list_scenes').then(
    (list) => consoleStore.setState({ scenes: Array.isArray(list) ? list : [] }),
    warn('Failed to load scenes'),
  );
  const outputs = invoke('outputs_list').then(
    (list) => consoleStore.setState({ outputs: Array.isArray(list) ? list : [] }),
    warn('Failed to load outputs'),
  );
  const states = invoke('outputs_states').then((list) => {
    for (const output of Array.isArray(list) ? list : []) consoleStore.getState().setOutputState(output);
  }, warn('Failed to load output states'));
  const buses = invoke('output_buses_list').then(async (list) => {
    const all = Array.isArray(list) ? list : [];
    consoleStore.getState().setOutputBuses(all);
    const others = all.filter((bus) => !bus.primary);
    const snapshots = await Promise.all(
      others.map((bus) => invoke('output_bus_snapshot', { busId: bus.id }).catch(() => null)),
    );
    const items: Record<string, BusItems> = {};
    others.forEach((bus, index) => {
      items[bus.id] = { liveItem: snapshots[index]?.live ?? null, stagedItem: snapshots[index]?.staged ?? null };
    });
    consoleStore.setState((state) => ({ outputBusItems: { ...state.outputBusItems, ...items } }));
  }, warn('Failed to load output buses'));
  return Promise.all([recents, history, lowerThird, scenes, outputs, states, buses]);
}

export interface Hydration {
  /** Settles when the window's store is initialised (or the back end was given up on). */
  done: Promise<void>;
  /** Settles when the background loads of step 11 have all answered. */
  background: Promise<unknown>;
  /** Removes every listener. */
  stop(): void;
}

/** Registers the listeners of `rows` and hydrates the store of the window `label`. */
export function hydrateWindow(
  label: string | null,
  rows: ListenerRow[],
  options: HydrationOptions = DEFAULT_HYDRATION,
): Hydration {
  consoleStore.setState({ label });
  const removers: Array<() => void> = [];
  let stopped = false;
  let queue: Array<() => void> | null = [];
  const registrations = rows.map((row) =>
    listenTo(row.event, (payload) => {
      if (stopped) return;
      if (row.queued && queue !== null) queue.push(() => row.apply(payload));
      else row.apply(payload);
    }).then((remove) => {
      if (stopped) remove();
      else removers.push(remove);
    }),
  );
  let background: Promise<unknown> = Promise.resolve();

  const run = async () => {
    // A refused registration does not stop hydration.
    await Promise.all(registrations).catch(() => {});
    // A window that loads nothing (the audience windows) only listens.
    if (options.statusAttempts === 0) {
      queue = null;
      return;
    }
    const status = await waitForBackend(options);
    if (stopped) return;
    if (status === null) {
      consoleStore.setState({ backendAvailable: false, isInitialized: true });
      return;
    }
    mark('qv-backend-answered');
    const issues = Array.isArray(status.issues)
      ? status.issues.filter((issue): issue is string => typeof issue === 'string')
      : [];
    consoleStore.setState({ backendAvailable: true, startupIssues: issues });
    const loads = await loadEverything();
    mark('qv-store-loaded');
    if (stopped) return;
    applyLoads(loads);
    const held = queue ?? [];
    queue = null;
    held.forEach((apply) => apply());
    background = startBackgroundLoads();
    consoleStore.setState({ isInitialized: true });
  };

  const done = run();
  return {
    done,
    get background() {
      return done.then(() => background);
    },
    stop() {
      stopped = true;
      removers.splice(0).forEach((remove) => remove());
    },
  };
}

/** Reloads one whole list after a failed load; answers the failure's sentence or null. */
export async function reloadWholeList(list: 'schedule' | 'ltTemplates' | 'props'): Promise<string | null> {
  const state = consoleStore.getState();
  try {
    if (list === 'schedule') {
      const services = await load(invoke('list_services'));
      const open = await loadOpenPlan(services, () => load(invoke('load_schedule')));
      if (!open.plan.ok) throw new Error(open.plan.error);
      consoleStore.getState().openService(open.serviceId, readScheduleEntries(open.plan.value));
    } else if (list === 'ltTemplates') {
      const templates = (await invoke('load_lt_templates')) as LtTemplate[] | null;
      if (Array.isArray(templates) && templates.length > 0) {
        consoleStore.setState({
          ltSavedTemplates: templates,
          ltTemplate: templates.find((t) => t.id === state.ltTemplate.id) ?? templates[0],
        });
      }
    } else {
      const props = await invoke('get_props');
      consoleStore.setState({ propItems: Array.isArray(props) ? props : [] });
    }
    state.setListLoad(list, null);
    return null;
  } catch (error) {
    state.setListLoad(list, messageOf(error));
    return messageOf(error);
  }
}
