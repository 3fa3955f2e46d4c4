import { afterEach, describe, expect, it, vi } from 'vitest';
import { callsOf, installFakeBackend } from '../test/fakeBackend';
import type { JsonValue, ScheduleEntry } from './backend';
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

describe("the lower third's typed texts outlive a restart", () => {
  async function startWith(stored: JsonValue) {
    vi.useFakeTimers();
    installFakeBackend({
      load_workspace: (args) => (args.key === 'lower_third_draft' ? stored : null),
      save_workspace: null,
    });
    running = hydrateWindow('main', hydratedListeners(), { statusAttempts: 1, retryDelayMs: 0 });
    await vi.advanceTimersByTimeAsync(10);
    await running.background;
    stop = startPersistence();
  }
  const draftSaves = () => callsOf('save_workspace').filter((call) => call.args.key === 'lower_third_draft');
  const typed = () => {
    const { ltName, ltTitle, ltFreeText } = consoleStore.getState();
    return { ltName, ltTitle, ltFreeText };
  };

  it.each([
    {
      name: 'a prepared nameplate and message come back as typed',
      stored: { name: 'Ana Gómez', title: 'Pastora', freeText: 'Welcome' },
      expected: { ltName: 'Ana Gómez', ltTitle: 'Pastora', ltFreeText: 'Welcome' },
    },
    {
      name: 'a field that is not text stays empty',
      stored: { name: 'Ana', title: 7, freeText: null },
      expected: { ltName: 'Ana', ltTitle: '', ltFreeText: '' },
    },
    { name: 'nothing stored starts empty', stored: null, expected: { ltName: '', ltTitle: '', ltFreeText: '' } },
    {
      name: 'an oversized stored name is cut at the bound',
      stored: { name: 'x'.repeat(30_000), title: '', freeText: '' },
      expected: { ltName: 'x'.repeat(20_000), ltTitle: '', ltFreeText: '' },
    },
  ])('$name, and starting writes nothing over it', async ({ stored, expected }) => {
    consoleStore.setState({ ltName: '', ltTitle: '', ltFreeText: '' });
    await startWith(stored);
    expect(typed()).toEqual(expected);
    await vi.advanceTimersByTimeAsync(2000);
    expect(draftSaves()).toHaveLength(0);
  });

  it('saves the name and title 800 ms after the operator stops typing', async () => {
    await startWith(null);
    consoleStore.getState().updateLowerThirdPanel({ ltName: 'Ana' });
    await vi.advanceTimersByTimeAsync(500);
    consoleStore.getState().updateLowerThirdPanel({ ltTitle: 'Worship leader' });
    await vi.advanceTimersByTimeAsync(700);
    expect(draftSaves()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    expect(draftSaves().map((call) => call.args.value)).toEqual([
      { name: 'Ana', title: 'Worship leader', freeText: '' },
    ]);
  });
});
