// The live events as one table: what each tells about the picture of an output
// bus. The console's store and the audience windows both read it, each applying
// the change to its own state.
import type {
  DisplayItem,
  EventName,
  EventPayload,
  JsonValue,
  LowerThird,
  PresentationSettings,
  PropItem,
} from './backend';
import { isRecord } from '../lib/records';

/** The picture of one output bus, as the live events change it. */
export interface BusPicture {
  live: DisplayItem | null;
  staged: DisplayItem | null;
  settings: PresentationSettings;
  lowerThird: LowerThird | null;
  props: PropItem[];
}

export interface BusChange {
  /** The bus the event names; null for the primary output's own events. */
  busId: string | null;
  picture: Partial<BusPicture>;
  /** When the core sent a take (epoch ms), for the take measurements. */
  sentAt?: number;
}

export interface LiveEventRow<E extends EventName = EventName> {
  event: E;
  /** Held back while the snapshot loads, then applied in arrival order. */
  queued: boolean;
  /** Whether it changes the picture at once; the staged items only matter to a window
   *  whose source is "staged", and wait behind the drawing of a take. */
  urgent: boolean;
  /** The primary output's own event (its change names no bus); a window on another bus ignores it. */
  primaryOnly: boolean;
  read(payload: EventPayload<E>): BusChange;
}

const liveRow = <E extends EventName>(row: LiveEventRow<E>): LiveEventRow<E> => row;
const primary = (picture: Partial<BusPicture>): BusChange => ({ busId: null, picture });

/** The lower third on air, when a payload carries one; its members pass as they came. */
export function readLowerThird(value: JsonValue | LowerThird | null | undefined): LowerThird | null {
  return isRecord(value) && 'data' in value ? ({ ...value, data: value.data } as LowerThird) : null;
}

export const LIVE_EVENT_ROWS: readonly LiveEventRow[] = [
  liveRow({
    event: 'live-item-update',
    queued: true,
    urgent: true,
    primaryOnly: true,
    read: (payload) => ({
      busId: null,
      picture: { live: payload.detected_item ?? null },
      ...(typeof payload.sent_at === 'number' ? { sentAt: payload.sent_at } : {}),
    }),
  }),
  liveRow({
    event: 'item-staged',
    queued: true,
    urgent: false,
    primaryOnly: true,
    read: (payload) => primary({ staged: payload ?? null }),
  }),
  liveRow({
    event: 'settings-changed',
    queued: true,
    urgent: true,
    primaryOnly: true,
    read: (settings) => primary({ settings }),
  }),
  liveRow({
    event: 'lower-third-update',
    queued: true,
    urgent: true,
    primaryOnly: true,
    read: (payload) => primary({ lowerThird: readLowerThird(payload) }),
  }),
  liveRow({
    event: 'props-update',
    queued: true,
    urgent: true,
    primaryOnly: true,
    read: (props) => primary({ props: Array.isArray(props) ? props : [] }),
  }),
  liveRow({
    event: 'output-bus-live-item-update',
    queued: true,
    urgent: true,
    primaryOnly: false,
    read: (payload) => ({ busId: payload.busId, picture: { live: payload.item ?? null } }),
  }),
  liveRow({
    event: 'output-bus-item-staged',
    queued: true,
    urgent: false,
    primaryOnly: false,
    read: (payload) => ({ busId: payload.busId, picture: { staged: payload.item ?? null } }),
  }),
];
