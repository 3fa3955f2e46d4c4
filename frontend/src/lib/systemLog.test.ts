import { describe, expect, it } from 'vitest';
import {
  addLogEntry,
  MAX_LOG_ENTRIES,
  readLogEntry,
  serviceWarningOf,
  SERVICE_WARNING_FALLBACK,
  type LogEntry,
} from './systemLog';

const entry = (message: string, level: LogEntry['level'] = 'info'): LogEntry => ({
  level,
  message,
  timestamp: 1_700_000_000,
});

describe('addLogEntry', () => {
  it('puts the newest entry first', () => {
    const logs = addLogEntry(addLogEntry([], entry('first')), entry('second'));
    expect(logs.map((e) => e.message)).toEqual(['second', 'first']);
  });

  it('at the limit, drops the oldest entry for each new one and keeps the order', () => {
    let logs: LogEntry[] = [];
    for (let index = 0; index < MAX_LOG_ENTRIES; index++) logs = addLogEntry(logs, entry(`line ${index}`));
    expect(logs).toHaveLength(MAX_LOG_ENTRIES);
    logs = addLogEntry(addLogEntry(logs, entry('newer')), entry('newest'));
    expect(logs).toHaveLength(MAX_LOG_ENTRIES);
    expect(logs.slice(0, 3).map((e) => e.message)).toEqual(['newest', 'newer', `line ${MAX_LOG_ENTRIES - 1}`]);
    expect(logs[logs.length - 1].message).toBe('line 2');
  });

  it('does not change the list it was given', () => {
    const logs = [entry('old')];
    addLogEntry(logs, entry('new'));
    expect(logs.map((e) => e.message)).toEqual(['old']);
  });
});

describe('serviceWarningOf', () => {
  it.each([
    { name: 'warn shows its message', e: entry('emit failed', 'warn'), warning: 'emit failed' },
    { name: 'error shows its message', e: entry('disk full', 'error'), warning: 'disk full' },
    { name: 'warn without message uses the fallback', e: entry('', 'warn'), warning: SERVICE_WARNING_FALLBACK },
    { name: 'info raises nothing', e: entry('started', 'info'), warning: null },
    { name: 'debug raises nothing', e: entry('detail', 'debug'), warning: null },
  ])('$name', ({ e, warning }) => {
    expect(serviceWarningOf(e)).toBe(warning);
  });

  it('uses the exact fallback sentence', () => {
    expect(SERVICE_WARNING_FALLBACK).toBe('Quorvane reported a service warning.');
  });
});

describe('readLogEntry', () => {
  it.each([
    {
      name: 'a full entry',
      payload: { level: 'warn', message: 'm', timestamp: 12 },
      expected: { level: 'warn', message: 'm', timestamp: 12 },
    },
    {
      name: 'a missing message becomes empty text',
      payload: { level: 'error', timestamp: 5 },
      expected: { level: 'error', message: '', timestamp: 5 },
    },
    {
      name: 'a missing time becomes 0',
      payload: { level: 'info', message: 'm' },
      expected: { level: 'info', message: 'm', timestamp: 0 },
    },
    { name: 'an unknown level is no entry', payload: { level: 'loud', message: 'm' }, expected: null },
    { name: 'a string is no entry', payload: 'warn', expected: null },
    { name: 'null is no entry', payload: null, expected: null },
  ])('$name', ({ payload, expected }) => {
    expect(readLogEntry(payload)).toEqual(expected);
  });
});
