// The timer item the timers panel puts on the stage preview or the program:
// built from the panel's fields; only an item that goes live carries its start.
import type { DisplayItem } from '../../store/backend';

export type TimerType = 'countdown' | 'countup' | 'clock';

export const TIMER_TYPES: readonly TimerType[] = ['countdown', 'countup', 'clock'];

export interface TimerFields {
  timerType: string;
  timerHours: number;
  timerMinutes: number;
  timerSeconds: number;
  timerLabel: string;
}

/** The upper bound of each duration field; anything above is held there. */
export const DURATION_LIMITS = { timerHours: 23, timerMinutes: 59, timerSeconds: 59 } as const;

/** A field's text as a whole number between 0 and its limit; anything that is not one counts as 0. */
export function durationField(text: string, limit: number): number {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return 0;
  return Math.min(Number(trimmed), limit);
}

export function durationSecs(fields: Pick<TimerFields, 'timerHours' | 'timerMinutes' | 'timerSeconds'>): number {
  return fields.timerHours * 3600 + fields.timerMinutes * 60 + fields.timerSeconds;
}

/** The timer item; `startedAt` (Unix milliseconds) only when it goes live. */
export function buildTimerItem(fields: TimerFields, startedAt: number | null): DisplayItem {
  const label = fields.timerLabel.trim();
  return {
    type: 'Timer',
    data: {
      timer_type: fields.timerType,
      duration_secs: fields.timerType === 'countdown' ? durationSecs(fields) : null,
      label: label === '' ? null : label,
      started_at: startedAt,
    },
  };
}

export const isTimer = (item: DisplayItem | null | undefined): boolean => item?.type === 'Timer';
