// Times as the audience frame and the stage show them.
import type { TimerData } from '../../generated/contract';

const two = (value: number) => String(Math.floor(value)).padStart(2, '0');

export function clockText(now: Date): string {
  return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}

export interface TimerReading {
  seconds: number;
  finished: boolean;
  clock: string | null;
}

/** A Timer item at a moment: its seconds to show, or the clock text for "clock". */
export function readTimer(
  data: Pick<TimerData, 'timer_type' | 'duration_secs' | 'started_at'>,
  now: Date,
): TimerReading {
  if (data.timer_type === 'clock') return { seconds: 0, finished: false, clock: clockText(now) };
  const duration = typeof data.duration_secs === 'number' ? data.duration_secs : 0;
  const startedAt = typeof data.started_at === 'number' && data.started_at > 0 ? data.started_at : null;
  const countdown = data.timer_type !== 'countup';
  if (startedAt === null) return { seconds: countdown ? duration : 0, finished: false, clock: null };
  const elapsed = Math.max(0, Math.floor((now.getTime() - startedAt) / 1000));
  if (!countdown) return { seconds: elapsed, finished: false, clock: null };
  return { seconds: Math.max(0, duration - elapsed), finished: duration - elapsed <= 0, clock: null };
}

/** MM:SS, or HH:MM:SS from one hour on. */
export function audienceTimerText(seconds: number): string {
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  return hours > 0 ? `${two(hours)}:${two(minutes)}:${two(rest)}` : `${two(minutes)}:${two(rest)}`;
}

/** Minutes (not padded, not folded into hours) and two-digit seconds. */
export function stageTimerText(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${two(seconds % 60)}`;
}

export function timerColor(data: Pick<TimerData, 'timer_type'>, reading: TimerReading): string {
  if (data.timer_type === 'countup' || data.timer_type === 'clock') return '#ffffff';
  if (reading.finished) return '#ef4444';
  return reading.seconds <= 60 ? '#f59e0b' : '#ffffff';
}

/** A clock prop's text: HH, hh, mm, ss and a replaced once each, in that order. */
export function propClockText(pattern: string, now: Date): string {
  const hours = now.getHours();
  return pattern
    .replace('HH', two(hours))
    .replace('hh', two(hours % 12 === 0 ? 12 : hours % 12))
    .replace('mm', two(now.getMinutes()))
    .replace('ss', two(now.getSeconds()))
    .replace('a', hours < 12 ? 'AM' : 'PM');
}
