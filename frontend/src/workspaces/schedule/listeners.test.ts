import { afterEach, describe, expect, it } from 'vitest';
import { hydratedListeners } from '../../app/boot';
import { bridge } from '../../bridge';
import type { PresentationSnapshot, ScheduleEntry } from '../../generated/contract';
import { consoleStore } from '../../store/consoleStore';
import { hydrateWindow, type Hydration } from '../../store/hydration';
import { deferred, flush, installFakeBackend } from '../../test/fakeBackend';
import { presentationSnapshot, schedule } from '../../test/records';

const entry = (id: string, verse: number): ScheduleEntry => ({
  id,
  item: { type: 'Verse', data: { book: 'John', chapter: 3, verse, text: `v${verse}`, version: 'KJV' } },
});

let running: Hydration | null = null;
afterEach(() => running?.stop());

describe('an entry a phone added to the service', () => {
  it('joins the open plan once, without an undo step, and only for the open service', async () => {
    installFakeBackend({ load_schedule: schedule({ id: 'svc', items: [entry('e1', 1)] }) });
    running = hydrateWindow('main', hydratedListeners(), { statusAttempts: 15, retryDelayMs: 0 });
    await running.done;
    consoleStore.getState().openService('svc', [entry('e1', 1)]);
    const past = consoleStore.getState().pastScheduleStates;

    bridge.deliver('schedule-entry-added', { service_id: 'svc', entry: entry('e2', 2) });
    bridge.deliver('schedule-entry-added', { service_id: 'svc', entry: entry('e2', 2) });
    bridge.deliver('schedule-entry-added', { service_id: 'other', entry: entry('e3', 3) });
    expect(consoleStore.getState().scheduleEntries.map((known) => known.id)).toEqual(['e1', 'e2']);
    expect(consoleStore.getState().pastScheduleStates).toBe(past);
  });

  it('arriving while the window loads, is not replaced by the loaded plan', async () => {
    const snapshot = deferred<PresentationSnapshot>();
    installFakeBackend({
      load_schedule: schedule({ id: 'svc', items: [entry('e1', 1)] }),
      presentation_snapshot: () => snapshot.promise,
    });
    consoleStore.getState().openService('svc', []);
    running = hydrateWindow('main', hydratedListeners(), { statusAttempts: 15, retryDelayMs: 0 });
    await flush();
    await flush();
    bridge.deliver('schedule-entry-added', { service_id: 'svc', entry: entry('e2', 2) });
    snapshot.resolve(presentationSnapshot({}));
    await running.done;
    expect(consoleStore.getState().scheduleEntries.map((known) => known.id)).toEqual(['e1', 'e2']);
  });
});
