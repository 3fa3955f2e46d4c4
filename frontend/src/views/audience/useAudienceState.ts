// An audience window's own state: hydrated from its bus's snapshot, then kept
// by the back end's events. Events that arrive while the snapshot is on its way
// wait in arrival order and are applied after it, so a snapshot never
// overwrites a newer event. The window follows the bus its configuration names.
import { startTransition, useEffect, useState } from 'react';
import { flushSync } from 'react-dom';
import {
  emitWindowEvent,
  invoke,
  listenTo,
  messageOf,
  type EventName,
  type OutputConfig,
  type PresentationSnapshot,
  type Scene,
} from '../../store/backend';
import { LIVE_EVENT_ROWS, readLowerThird, type BusPicture, type BusChange } from '../../store/liveEvents';
import { listenerRow, type ListenerRow } from '../../store/listenerTypes';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import { reportOperatorWarning } from '../../store/warnings';

export interface AudienceState extends BusPicture {
  appDataDir: string | null;
  monitorTest: boolean;
  config: OutputConfig | null;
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

function configFor(label: string, outputs: readonly OutputConfig[] | null | undefined): OutputConfig | null {
  return (Array.isArray(outputs) ? outputs : []).find((output) => output?.window_label === label) ?? null;
}

/** Take timing for the benchmark: when a stamped update left the core and when it
 *  reached this window, both on the epoch clock of the console's marks. */
function noteTake(sentAt: number): void {
  const takes = (window.__qvTakes ??= []);
  takes.push({ sentAt, receivedAt: performance.timeOrigin + performance.now() });
  if (takes.length > 1000) takes.splice(0, 500);
}

interface Row {
  listener: ListenerRow<EventName>;
  /** Whether it changes the picture at once (see the live-event table). */
  urgent: boolean;
  /** Only a window on the primary bus listens. */
  primaryOnly: boolean;
}

/** The rows of one window on `busId`: the live events of its bus, the scenes and the test pattern. */
function audienceRows(busId: string, apply: (update: Update, queued: boolean, urgent: boolean) => void): Row[] {
  const live = LIVE_EVENT_ROWS.map((row): Row => ({
    urgent: row.urgent,
    primaryOnly: row.primaryOnly,
    listener: {
      event: row.event,
      queued: row.queued,
      apply: (payload) => {
        const change: BusChange = row.read(payload);
        if (change.sentAt !== undefined) noteTake(change.sentAt);
        if (change.busId !== null && change.busId !== busId) return;
        apply((state) => ({ ...state, ...change.picture }), row.queued, row.urgent);
      },
    },
  }));
  return [
    ...live,
    {
      urgent: true,
      primaryOnly: false,
      listener: listenerRow({
        event: 'scenes-changed',
        queued: false,
        apply: (scenes) => apply((state) => ({ ...state, scenes: Array.isArray(scenes) ? scenes : [] }), false, true),
      }),
    },
    {
      urgent: true,
      primaryOnly: false,
      listener: listenerRow({
        event: 'monitor-test',
        queued: false,
        apply: (payload) => {
          const active = payload?.active;
          if (typeof active === 'boolean') apply((state) => ({ ...state, monitorTest: active }), false, true);
        },
      }),
    },
  ];
}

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
    const followConfig = (config: OutputConfig | null) => {
      setState((current) => ({ ...current, config }));
      const named = config?.program_bus;
      if (typeof named === 'string' && named !== '' && named !== busId) {
        moved = true;
        setBusId(named);
      }
    };
    const onPrimary = busId === 'primary';
    const rows = audienceRows(busId, applyOrQueue).filter((row) => onPrimary || !row.primaryOnly);
    const registrations = rows.map(({ listener }) =>
      listenTo(listener.event, (payload) => listener.apply(payload)).then((remove) => {
        if (alive) removers.push(remove);
        else remove();
      }),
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
