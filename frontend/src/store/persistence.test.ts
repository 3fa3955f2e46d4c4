import { afterEach, describe, expect, it, vi } from 'vitest';
import { callsOf, installFakeBackend } from '../test/fakeBackend';
import type { ScheduleEntry } from './backend';
import { consoleStore } from './consoleStore';
import { hydrateWindow, type Hydration } from './hydration';
import { hydratedListeners } from '../app/boot';
import { startPersistence } from './persistence';

let running: Hydration | null = null;
let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  running?.stop();
  vi.useRealTimers();
});

const entry = (id: string): ScheduleEntry => ({
  id,
  item: { type: 'Verse', data: { book: 'John', chapter: 1, verse: 1, text: 'x', version: 'KJV' } },
});

async function start() {
  vi.useFakeTimers();
  installFakeBackend();
  running = hydrateWindow('main', hydratedListeners(), { statusAttempts: 1, retryDelayMs: 0 });
  await vi.advanceTimersByTimeAsync(10);
  await running.background;
  stop = startPersistence();
}

describe('persistence', () => {
  it('writes the recovery record once, 2 s after the last plan change', async () => {
    await start();
    consoleStore.setState({ scheduleEntries: [entry('a')] });
    await vi.advanceTimersByTimeAsync(1500);
    consoleStore.setState({ scheduleEntries: [entry('a'), entry('b')] });
    await vi.advanceTimersByTimeAsync(1900);
    expect(callsOf('save_recovery')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    const saves = callsOf('save_recovery');
    expect(saves).toHaveLength(1);
    expect(saves[0].args.data).toMatchObject({ activeServiceId: 'default', scheduleEntries: [entry('a'), entry('b')] });
  });

  it('an empty plan writes no recovery record', async () => {
    await start();
    consoleStore.setState({ scheduleEntries: [], activeServiceId: 'other' });
    await vi.advanceTimersByTimeAsync(3000);
    expect(callsOf('save_recovery')).toHaveLength(0);
  });

  it('saves recents and the plan history 800 ms after a change', async () => {
    await start();
    consoleStore.setState({ recentItems: { bible: [entry('r').item], media: [], presentation: [] } });
    consoleStore.getState().pushScheduleState([entry('p')]);
    await vi.advanceTimersByTimeAsync(900);
    const keys = callsOf('save_workspace').map((call) => call.args.key);
    expect(keys.sort()).toEqual(['recents', 'schedule_history']);
  });
});
