import { afterEach, describe, expect, it } from 'vitest';
import { bridge } from '../bridge';
import { hydratedListeners } from '../app/boot';
import { actionAvailable, runAction } from '../shell/actions';
import { sendLive } from '../shell/liveActions';
import { NO_STEPS, callsOf, flush, installFakeBackend } from '../test/fakeBackend';
import type { CustomSlide } from '../generated/contract';
import { buildCustomSlideItem } from '../slides/customSlideItem';
import type { DisplayItem, Verse } from './backend';
import { startConsoleEffects } from './consoleEffects';
import { consoleStore } from './consoleStore';
import { hydrateWindow, type Hydration } from './hydration';

const verse = (n: number, version = 'KJV'): Verse => ({ book: 'John', chapter: 3, verse: n, text: `v${n}`, version });
const item = (data: Verse): DisplayItem => ({ type: 'Verse', data });

let running: Hydration | null = null;
let stopEffects: (() => void) | null = null;
afterEach(() => {
  stopEffects?.();
  running?.stop();
});

async function startConsole() {
  installFakeBackend({
    item_steps: ({ item }) =>
      item.type === 'Verse' ? { ...NO_STEPS, verseAfter: verse(item.data.verse + 1, item.data.version) } : NO_STEPS,
  });
  running = hydrateWindow('main', hydratedListeners(), { statusAttempts: 1, retryDelayMs: 0 });
  await running.done;
  stopEffects = startConsoleEffects();
  await flush();
}

/** A take as the console sees it: the send, then the core's event with its own copy of the verse. */
async function take(data: Verse) {
  await sendLive(item(data));
  bridge.deliver('live-item-update', { detected_item: item({ ...data }) });
  for (let step = 0; step < 4; step++) await flush();
}

describe('the steps from the live item and the verse after it', () => {
  it('is asked once per take, however often the live verse is written', async () => {
    await startConsole();
    await take(verse(16));
    expect(callsOf('item_steps').map((call) => call.args)).toEqual([{ item: item(verse(16)) }]);
    expect(consoleStore.getState().nextVerse).toMatchObject({ verse: 17 });

    await take(verse(17));
    expect(callsOf('item_steps')).toHaveLength(2);
    expect(consoleStore.getState().nextVerse).toMatchObject({ verse: 18 });
  });

  it.each([
    { name: 'another version of the same verse', second: verse(16, 'WEB'), calls: 2 },
    { name: 'the same verse again', second: verse(16), calls: 1 },
  ])('$name asks again only when its answer can differ', async ({ second, calls }) => {
    await startConsole();
    await take(verse(16));
    await take(second);
    expect(callsOf('item_steps')).toHaveLength(calls);
  });

  it('clears when what goes live is no verse', async () => {
    await startConsole();
    await take(verse(16));
    bridge.deliver('live-item-update', { detected_item: null });
    await flush();
    expect(consoleStore.getState().nextVerse).toBeNull();
  });
});

describe('a deck sent live before its slides were read', () => {
  const slides = [0, 1, 2].map((n) => ({ id: `s${n}`, background: null, elements: [] }) as unknown as CustomSlide);
  const slideItem = (index: number) => buildCustomSlideItem({ id: 'd1', name: 'Announcements' }, slides, index, null);

  it('reads the deck once, and Arrow Right walks its slides where the back end steps', async () => {
    await startConsole();
    installFakeBackend({
      load_studio_presentation: { id: 'd1', name: 'Announcements', slides, version: 1, theme: null, masters: null },
      item_steps: ({ item }) =>
        item.type === 'CustomSlide' ? { ...NO_STEPS, next: slideItem(item.data.slide_index + 1) } : NO_STEPS,
    });
    consoleStore.getState().setScheduleEntries([{ id: 'e1', item: slideItem(0) }]);
    await runAction('scheduleNext', 'key');
    bridge.deliver('live-item-update', { detected_item: slideItem(0) });
    for (let step = 0; step < 4; step++) await flush();
    expect(callsOf('load_studio_presentation')).toHaveLength(1);
    expect(actionAvailable('navNext')).toBe(true);
    await runAction('navNext', 'key');
    expect(consoleStore.getState().liveItem).toMatchObject({ data: { presentation_id: 'd1', slide_index: 1 } });
    expect(callsOf('load_studio_presentation')).toHaveLength(1);
  });
});
