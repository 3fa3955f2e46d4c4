// The element fields of the inspector that are more than one value: the picture's
// border (colour and width written together), the entrance animation and the
// slide transition, each as the record the slide renderer reads.
import type { JsonValue } from '../../generated/contract';
import { isRecord } from '../../lib/records';

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export interface Border {
  color: string;
  width: number;
}

export const DEFAULT_BORDER_COLOR = '#ffffff';

/** The border as the fields show it: white and 0 wide when there is none. */
export function borderOf(border: JsonValue | null | undefined): Border {
  const record = isRecord(border) ? border : {};
  return {
    color: typeof record.color === 'string' ? record.color : DEFAULT_BORDER_COLOR,
    width: finite(record.width) ? record.width : 0,
  };
}

/**
 * The border after a change of colour or width. A colour chosen while there is no
 * border (none, or 0 wide) brings it in at width 1, so the choice shows.
 */
export function changedBorder(border: JsonValue | null | undefined, change: Partial<Border>): Border {
  const now = borderOf(border);
  const next = { ...now, ...change };
  if (change.color !== undefined && change.width === undefined && now.width <= 0) next.width = 1;
  next.width = Math.min(50, Math.max(0, next.width));
  return next;
}

export type EntranceType = 'none' | 'fade' | 'slide-up' | 'slide-left' | 'zoom';
export const ENTRANCE_TYPES: readonly EntranceType[] = ['none', 'fade', 'slide-up', 'slide-left', 'zoom'];

export interface Entrance {
  type: Exclude<EntranceType, 'none'>;
  duration: number;
  delay: number;
}

export function entranceOf(entrance: JsonValue | null | undefined): Entrance | null {
  if (!isRecord(entrance) || typeof entrance.type !== 'string' || entrance.type === 'none') return null;
  return {
    type: entrance.type as Entrance['type'],
    duration: finite(entrance.duration) ? entrance.duration : 400,
    delay: finite(entrance.delay) ? entrance.delay : 0,
  };
}

/** The entrance a choice of animation gives: null ("None") removes it. */
export const chosenEntrance = (type: EntranceType): Entrance | null =>
  type === 'none' ? null : { type, duration: 400, delay: 0 };

export type TransitionType = 'none' | 'fade' | 'dissolve' | 'slide-up' | 'slide-left' | 'push' | 'zoom';
export const TRANSITION_TYPES: readonly TransitionType[] = [
  'none',
  'fade',
  'dissolve',
  'slide-up',
  'slide-left',
  'push',
  'zoom',
];

export interface Transition {
  type: TransitionType;
  duration: number;
}

/** The slide's transition with the defaults (fade, 350 ms) for what it lacks. */
export function transitionOf(transition: JsonValue | null | undefined): Transition {
  const record = isRecord(transition) ? transition : {};
  const type = TRANSITION_TYPES.includes(record.type as TransitionType) ? (record.type as TransitionType) : 'fade';
  const duration = finite(record.duration) ? Math.min(2000, Math.max(0, record.duration)) : 350;
  return { type, duration };
}

/** A number typed into a field, within its bounds; null while the field holds no number. */
export function boundedNumber(text: string, low: number, high: number): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(high, Math.max(low, value));
}
