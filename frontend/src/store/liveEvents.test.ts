import { describe, expect, it } from 'vitest';
import type { DisplayItem, EventName } from './backend';
import { consoleStore } from './consoleStore';
import { applyLiveChange } from './listeners';
import { LIVE_EVENT_ROWS } from './liveEvents';

const verse: DisplayItem = {
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: 16, text: 'For God', version: 'KJV' },
};
const lowerThird = { data: { kind: 'Nameplate', data: { name: 'Ann', title: null } }, template: {} };

const deliver = (event: EventName, payload: unknown) => {
  const row = LIVE_EVENT_ROWS.find((known) => known.event === event);
  if (!row) throw new Error(`no row for ${event}`);
  applyLiveChange(row.read(payload as never));
};

describe('live events in the console store', () => {
  it.each([
    { event: 'live-item-update', payload: { detected_item: verse }, expected: { liveItem: verse } },
    { event: 'live-item-update', payload: { detected_item: null }, expected: { liveItem: null } },
    { event: 'item-staged', payload: verse, expected: { stagedItem: verse } },
    { event: 'props-update', payload: [], expected: { propItems: [] } },
    { event: 'lower-third-update', payload: lowerThird, expected: { currentLowerThird: lowerThird, ltVisible: true } },
    { event: 'lower-third-update', payload: null, expected: { currentLowerThird: null, ltVisible: false } },
    {
      event: 'output-bus-live-item-update',
      payload: { busId: 'aux-overflow', item: verse, revision: 1 },
      expected: { liveItem: null, outputBusItems: { 'aux-overflow': { liveItem: verse, stagedItem: null } } },
    },
    {
      // A bus event for the primary bus names it: it is that bus's entry, not the primary's own item.
      event: 'output-bus-item-staged',
      payload: { busId: 'primary', item: verse, revision: 1 },
      expected: { stagedItem: null, outputBusItems: { primary: { liveItem: null, stagedItem: verse } } },
    },
  ] as const)('$event with $payload', ({ event, payload, expected }) => {
    deliver(event, payload);
    expect(consoleStore.getState()).toMatchObject(expected);
  });

  it('a bus event changes only its own item of the bus', () => {
    deliver('output-bus-live-item-update', { busId: 'b', item: verse, revision: 1 });
    deliver('output-bus-item-staged', { busId: 'b', item: null, revision: 2 });
    expect(consoleStore.getState().outputBusItems.b).toEqual({ liveItem: verse, stagedItem: null });
  });
});
