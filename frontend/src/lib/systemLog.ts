// The console's log list and service warning, fed by "system-log" events.
// Pure functions: the store applies them, the tests call them directly.

export type LogLevel = 'info' | 'warn' | 'error' | 'debug';

export interface LogEntry {
  level: LogLevel;
  message: string;
  /** Unix seconds. */
  timestamp: number;
}

export const MAX_LOG_ENTRIES = 500;
export const SERVICE_WARNING_FALLBACK = 'Quorvane reported a service warning.';

const LEVELS: readonly LogLevel[] = ['info', 'warn', 'error', 'debug'];

/** Reads a "system-log" payload; answers null for a payload that is no log entry.
 *  A missing message is kept as empty text, a missing time as 0. */
export function readLogEntry(payload: unknown): LogEntry | null {
  if (payload === null || typeof payload !== 'object') return null;
  const raw = payload as Record<string, unknown>;
  const level = LEVELS.find((known) => known === raw.level);
  if (!level) return null;
  return {
    level,
    message: typeof raw.message === 'string' ? raw.message : '',
    timestamp: typeof raw.timestamp === 'number' && Number.isFinite(raw.timestamp) ? raw.timestamp : 0,
  };
}

/** The list with `entry` in front, cut to the newest MAX_LOG_ENTRIES. */
export function addLogEntry(logs: readonly LogEntry[], entry: LogEntry): LogEntry[] {
  return [entry, ...logs.slice(0, MAX_LOG_ENTRIES - 1)];
}

/** The warning a "warn" or "error" entry raises, or null for other levels. */
export function serviceWarningOf(entry: LogEntry): string | null {
  if (entry.level !== 'warn' && entry.level !== 'error') return null;
  return entry.message.length > 0 ? entry.message : SERVICE_WARNING_FALLBACK;
}

/** The local clock time of a Unix-seconds stamp, as HH:MM:SS. */
export function formatLogTime(timestamp: number): string {
  const date = new Date(timestamp * 1000);
  const two = (value: number) => String(value).padStart(2, '0');
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}
