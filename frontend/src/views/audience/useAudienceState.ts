// An audience window's own state: hydrated from its bus's snapshot, then kept
// by the back end's events. Events that arrive while the snapshot is on its way
// wait in arrival order and are applied after it, so a snapshot never
// overwrites a newer event. The window follows the bus its configuration names.
import { startTransition, useEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import { readMonitorTestActive } from '../../lib/monitorTest';
import {
  emitWindowEvent,
  invoke,
  listenTo,
  messageOf,
  type ConsoleEvent,
  type DisplayItem,
  type LowerThird,
  type PresentationSettings,
  type PresentationSnapshot,
  type PropItem,
  type Scene,
} from '../../store/backend';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { reportOperatorWarning } from '../../store/warnings';

type Data = Record<string, unknown>;
const isObject = (value: unknown): value is Data => value !== null && typeof value === 'object';
const asItem = (value: unknown): DisplayItem | null =>
  isObject(value) && typeof value.type === 'string' ? (value as unknown as DisplayItem) : null;

/** The lower third on air, when a payload carries one; its members pass as they came. */
function readLowerThird(value: unknown): LowerThird | null {
  return isObject(value) && 'data' in value ? { ...value, data: value.data } : null;
}

export interface AudienceState {
  live: DisplayItem | null;
  staged: DisplayItem | null;
  settings: PresentationSettings;
  lowerThird: LowerThird | null;
  props: PropItem[];
  appDataDir: string | null;
  monitorTest: boolean;
  config: Data | null;
  scenes: Scene[];
  /** The snapshot has answered (or failed): the window draws from now on. */
  hydrated: boolean;
}

export const INITIAL_AUDIENCE_STATE: AudienceState = {
  live: null,
  staged: null,
  settings: DEFAULT_SETTINGS,
  lowerThird: null,
  props: [],
  appDataDir: null,
  monitorTest: false,
  config: null,
  scenes: [],
  hydrated: false,
};

export const initialBus = (label: string) => (label === 'overflow' ? 'aux-overflow' : 'primary');

type Update = (state: AudienceState) => AudienceState;

/** Applies an event's change: a shown window draws it within the event's own task (no
 *  wait for the scheduler's next turn, behind whatever the other windows of the same
 *  web process queued); a hidden one, which paints nothing, draws it when it is idle. */
export function applyNow(setState: (update: Update) => void, update: Update, urgent = true): void {
  if (!urgent || document.visibilityState === 'hidden') {
    startTransition(() => setState(update));
    return;
  }
  flushSync(() => setState(update));
}

interface Row {
  event: ConsoleEvent;
  queued: boolean;
  /** Whether it changes the picture at once; the staged items only matter to a window
   *  whose source is "staged", and wait behind the drawing of a take. */
  urgent?: boolean;
  primaryOnly: boolean;
  apply(payload: unknown, busId: string): Update | null;
}

function configFor(label: string, payload: unknown): Data | null {
  if (!Array.isArray(payload)) return null;
  return (payload.find((entry) => isObject(entry) && entry.window_label === label) as Data | undefined) ?? null;
}

/** Take timing for the benchmark: when a stamped update left the core and when it
 *  reached this window, both on the epoch clock of the console's marks. */
function noteTake(payload: unknown): void {
  if (!isObject(payload) || typeof payload.sent_at !== 'number') return;
  const takes = (window.__qvTakes ??= []);
  takes.push({ sentAt: payload.sent_at, receivedAt: performance.timeOrigin + performance.now() });
  if (takes.length > 1000) takes.splice(0, 500);
}

const ROWS: Row[] = [
  {
    event: 'live-item-update',
    queued: true,
    primaryOnly: true,
    apply: (payload) => {
      noteTake(payload);
      return (state) => ({ ...state, live: isObject(payload) ? asItem(payload.detected_item) : null });
    },
  },
  {
    event: 'item-staged',
    queued: true,
    urgent: false,
    primaryOnly: true,
    apply: (p) => (s) => ({ ...s, staged: asItem(p) }),
  },
  {
    event: 'settings-changed',
    queued: true,
    primaryOnly: true,
    apply: (payload) =>
      isObject(payload) ? (state) => ({ ...state, settings: payload as unknown as PresentationSettings }) : null,
  },
  {
    event: 'output-bus-live-item-update',
    queued: true,
    primaryOnly: false,
    apply: (payload, busId) =>
      isObject(payload) && payload.busId === busId ? (state) => ({ ...state, live: asItem(payload.item) }) : null,
  },
  {
    event: 'output-bus-item-staged',
    queued: true,
    urgent: false,
    primaryOnly: false,
    apply: (payload, busId) =>
      isObject(payload) && payload.busId === busId ? (state) => ({ ...state, staged: asItem(payload.item) }) : null,
  },
  {
    event: 'lower-third-update',
    queued: true,
    primaryOnly: true,
    apply: (payload) => (state) => ({ ...state, lowerThird: readLowerThird(payload) }),
  },
  {
    event: 'props-update',
    queued: true,
    primaryOnly: true,
    apply: (payload) => (state) => ({ ...state, props: Array.isArray(payload) ? (payload as PropItem[]) : [] }),
  },
  {
    event: 'scenes-changed',
    queued: false,
    primaryOnly: false,
    apply: (payload) => (state) => ({ ...state, scenes: Array.isArray(payload) ? (payload as Scene[]) : [] }),
  },
  {
    event: 'monitor-test',
    queued: false,
    primaryOnly: false,
    apply: (payload) => {
      const active = readMonitorTestActive(payload);
      return active === null ? null : (state) => ({ ...state, monitorTest: active });
    },
  },
];

function applySnapshot(snapshot: PresentationSnapshot | null): Update {
  return (state) => {
    if (!snapshot) return { ...state, hydrated: true };
    return {
      ...state,
      live: snapshot.live ?? null,
      staged: snapshot.staged ?? null,
      settings: snapshot.settings ?? state.settings,
      props: snapshot.props ?? [],
      lowerThird: readLowerThird(snapshot.lower_third),
      hydrated: true,
    };
  };
}

/** The window's state and the bus it follows. */
export function useAudienceState(label: string): AudienceState & { busId: string } {
  const [busId, setBusId] = useState(() => initialBus(label));
  const [state, setState] = useState<AudienceState>(INITIAL_AUDIENCE_STATE);

  useEffect(() => {
    let alive = true;
    let queue: Update[] | null = [];
    const removers: Array<() => void> = [];
    const applyOrQueue = (update: Update | null, queued: boolean, urgent = true) => {
      if (!update || !alive) return;
      if (queued && queue) queue.push(update);
      else applyNow(setState, update, urgent);
    };
    // Set when the configuration names another bus: that bus's hydration draws instead.
    let moved = false;
    const followConfig = (config: Data | null) => {
      setState((current) => ({ ...current, config }));
      const named = config?.program_bus;
      if (typeof named === 'string' && named !== '' && named !== busId) {
        moved = true;
        setBusId(named);
      }
    };
    const onPrimary = busId === 'primary';
    const rows = ROWS.filter((row) => onPrimary || !row.primaryOnly);
    const registrations = rows.map((row) =>
      listenTo(row.event, (payload) => applyOrQueue(row.apply(payload, busId), row.queued, row.urgent)).then(
        (remove) => {
          if (alive) removers.push(remove);
          else remove();
        },
      ),
    );
    registrations.push(
      listenTo('output-config-changed', (payload) => alive && followConfig(configFor(label, payload))).then(
        (remove) => {
          if (alive) removers.push(remove);
          else remove();
        },
      ),
    );
    void emitWindowEvent('media-state', null).catch(() => {});

    void Promise.all(registrations)
      .catch(() => {})
      .then(() => {
        if (!alive) return;
        const snapshot = onPrimary ? invoke('presentation_snapshot') : invoke('output_bus_snapshot', { busId });
        const update = snapshot.then(
          (answer) => applySnapshot(answer),
          (error) => {
            reportOperatorWarning(`Output hydrate (snapshot): ${messageOf(error)}`);
            return applySnapshot(null);
          },
        );
        const loads = [
          invoke('get_app_data_dir').then(
            (dir) => alive && setState((current) => ({ ...current, appDataDir: dir })),
            (error) => reportOperatorWarning(`Output hydrate (appdir): ${messageOf(error)}`),
          ),
          invoke('outputs_list').then(
            (list) => alive && followConfig(configFor(label, list)),
            (error) => reportOperatorWarning(`Output hydrate (config): ${messageOf(error)}`),
          ),
          invoke('list_scenes').then(
            (scenes) => alive && setState((current) => ({ ...current, scenes: Array.isArray(scenes) ? scenes : [] })),
            (error) => reportOperatorWarning(`Output hydrate (scenes): ${messageOf(error)}`),
          ),
        ];
        // The snapshot is applied (and the window starts drawing) once the folder, the
        // configuration and the scenes are in too: they decide the picture as much as the
        // snapshot does (relative media paths, a per-output blank or source, a scene), so
        // the first picture is the right one, never a passing one.
        void Promise.all([update, ...loads]).then(([apply]) => {
          if (!alive || moved) return;
          const waiting = queue ?? [];
          queue = null;
          setState((current) => waiting.reduce((next, change) => change(next), apply(current)));
        });
      });
    return () => {
      alive = false;
      for (const remove of removers) remove();
    };
  }, [busId, label]);

  return { ...state, busId };
}
