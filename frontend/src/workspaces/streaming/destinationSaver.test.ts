import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OutputConfig, StreamDestination } from '../../generated/contract';
import { deferred, type Deferred } from '../../test/fakeBackend';
import { outputConfig } from '../../test/records';
import { SAVE_DELAY_MS, createDestinationSaver } from './destinationSaver';

const dest = (label: string): StreamDestination => ({
  id: 'a',
  label,
  platform: 'custom-rtmp',
  mode: 'rtmp',
  url: 'rtmp://h/live',
  enabled: true,
  audio: true,
});
const labelOf = (configs: OutputConfig[]) => configs[0].stream_destinations?.[0]?.label;

describe('saving the destination list', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('gathers keystrokes into one save, runs saves one at a time, and never commits an older list last', async () => {
    const answers: Deferred<void>[] = [];
    const updates: (string | undefined)[] = [];
    const committed: (string | undefined)[] = [];
    const saver = createDestinationSaver({
      outputs: () => [outputConfig({ id: 'stream-main' })],
      update: (configs) => {
        updates.push(labelOf(configs));
        const answer = deferred<void>();
        answers.push(answer);
        return answer.promise;
      },
      commit: (configs) => committed.push(labelOf(configs)),
      onSaving: () => undefined,
    });
    saver.schedule([dest('M')]);
    saver.schedule([dest('Ma')]);
    saver.schedule([dest('Mai')]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(updates).toEqual(['Mai']);
    const later = saver.saveNow([dest('Main')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(updates).toEqual(['Mai']); // the second waits for the first
    answers[0].resolve(undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(updates).toEqual(['Mai', 'Main']);
    answers[1].resolve(undefined);
    await later;
    expect(committed).toEqual(['Main']);
  });
});
