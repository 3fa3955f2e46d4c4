import { describe, expect, it } from 'vitest';
import type { DisplayItem } from '../../store/backend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { presentationSnapshot } from '../../test/records';
import { runAction } from '../../shell/actions';
import { displayLive, resetTimer, stagePreview, startTimer, stopTimer } from './timerActions';
import { buildTimerItem, durationField, type TimerFields } from './timerItem';

const fields = (members: Partial<TimerFields> = {}): TimerFields => ({
  timerType: 'countdown',
  timerHours: 0,
  timerMinutes: 5,
  timerSeconds: 0,
  timerLabel: '',
  ...members,
});

// The console's clear action, as the dock hands it to the timers panel.
const clearAction = (busId: string) => runAction('clearLive', 'button', busId);

const verse: DisplayItem = {
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse: 16, text: 'For God so loved', version: 'KJV' },
};
const timer = (startedAt: number | null = 1000): DisplayItem => buildTimerItem(fields(), startedAt);

describe('the timer item', () => {
  it.each([
    {
      name: 'a countdown of 1 h 2 min 3 s lasts 3723 s',
      input: fields({ timerHours: 1, timerMinutes: 2, timerSeconds: 3 }),
      data: { timer_type: 'countdown', duration_secs: 3723, label: null },
    },
    {
      name: 'a count-up carries no duration',
      input: fields({ timerType: 'countup', timerHours: 1 }),
      data: { timer_type: 'countup', duration_secs: null },
    },
    {
      name: 'a clock carries no duration',
      input: fields({ timerType: 'clock' }),
      data: { timer_type: 'clock', duration_secs: null },
    },
    {
      name: 'a label of blanks is left out',
      input: fields({ timerLabel: '   ' }),
      data: { label: null },
    },
    {
      name: 'a label loses its surrounding blanks',
      input: fields({ timerLabel: '  Service Countdown ' }),
      data: { label: 'Service Countdown' },
    },
  ])('$name', ({ input, data }) => {
    const item = buildTimerItem(input, null);
    expect(item.type).toBe('Timer');
    expect(item.data).toMatchObject({ ...data, started_at: null });
  });

  it.each([
    { text: '12', limit: 23, value: 12 },
    { text: ' 7 ', limit: 59, value: 7 },
    { text: '', limit: 59, value: 0 },
    { text: 'abc', limit: 59, value: 0 },
    { text: '-3', limit: 59, value: 0 },
    { text: '1.5', limit: 59, value: 0 },
    { text: '75', limit: 59, value: 59 },
    { text: '30', limit: 23, value: 23 },
  ])('the field text "$text" (limit $limit) reads as $value', ({ text, limit, value }) => {
    expect(durationField(text, limit)).toBe(value);
  });
});

describe('timer actions', () => {
  const sent: DisplayItem[] = [];
  const answering = (answer: boolean) => async (item: DisplayItem) => {
    sent.push(item);
    return answer;
  };

  it.each([
    { name: 'stage preview', run: () => stagePreview(answering(true)), started: false },
    { name: 'start timer', run: () => startTimer(answering(true), answering(true)), started: true },
    { name: 'display live', run: () => displayLive(answering(true)), started: true },
  ])('$name sends a timer that carries a start only when it goes live', async ({ run, started }) => {
    sent.length = 0;
    const before = Date.now();
    await run();
    const data = sent[0]?.type === 'Timer' ? sent[0].data : null;
    expect(data).not.toBeNull();
    if (started) expect(data?.started_at).toBeGreaterThanOrEqual(before);
    else expect(data?.started_at).toBeNull();
  });

  it.each([
    { went: true, running: true },
    { went: false, running: false },
  ])('start timer counts as running only when the send succeeded ($went)', async ({ went, running }) => {
    await startTimer(answering(went), answering(true));
    expect(consoleStore.getState().timerRunning).toBe(running);
  });

  it('start timer stages again what was staged before, and only that', async () => {
    seedConsoleStore({ selectedOutputBusId: 'primary', stagedItem: verse });
    const staged: DisplayItem[] = [];
    await startTimer(answering(true), async (item) => {
      staged.push(item);
      return true;
    });
    expect(staged).toEqual([verse]);
    seedConsoleStore({ stagedItem: null });
    await startTimer(answering(true), async (item) => {
      staged.push(item);
      return true;
    });
    expect(staged).toEqual([verse]);
  });

  it('display live leaves the running flag as it was', async () => {
    await displayLive(answering(true));
    expect(consoleStore.getState().timerRunning).toBe(false);
  });

  it('a clear from elsewhere after the start still shows the timer running', async () => {
    await startTimer(answering(true), answering(true));
    seedConsoleStore({ liveItem: null });
    expect(consoleStore.getState().timerRunning).toBe(true);
  });
});

describe('stop timer', () => {
  it.each([
    { name: 'a live timer is cleared', live: timer(), clears: true },
    { name: 'a verse that went live after the timer stays on air', live: verse, clears: false },
    { name: 'nothing live: nothing to clear', live: null, clears: false },
  ])('$name', async ({ live, clears }) => {
    installFakeBackend({ get_current_item: live, clear_live: null });
    seedConsoleStore({ timerRunning: true, timerBusId: 'primary', liveItem: live });
    expect(await stopTimer(clearAction)).toBe(true);
    expect(callsOf('clear_live')).toHaveLength(clears ? 1 : 0);
    expect(consoleStore.getState()).toMatchObject({ timerRunning: false, liveItem: clears ? null : live });
  });

  it('asks the back end what is live: a verse the store has not heard of yet is not cleared', async () => {
    installFakeBackend({ get_current_item: verse, clear_live: null });
    seedConsoleStore({ timerRunning: true, timerBusId: 'primary', liveItem: timer() });
    await stopTimer(clearAction);
    expect(callsOf('clear_live')).toHaveLength(0);
  });

  it('a failed clear keeps the timer running and says why', async () => {
    installFakeBackend({ get_current_item: timer(), clear_live: fail('Display state is busy.') });
    seedConsoleStore({ timerRunning: true, timerBusId: 'primary', liveItem: timer() });
    expect(await stopTimer(clearAction)).toBe(false);
    expect(consoleStore.getState()).toMatchObject({
      timerRunning: true,
      backendError: 'Clear failed: Display state is busy.',
    });
  });

  it('a timer started on an independent output is cleared there, never on the primary', async () => {
    installFakeBackend({
      output_bus_snapshot: presentationSnapshot({ live: timer(), revision: 3 }),
      output_bus_clear_live: null,
      clear_live: null,
    });
    seedConsoleStore({
      timerRunning: true,
      timerBusId: 'side',
      liveItem: verse,
      outputBusItems: { side: { liveItem: timer(), stagedItem: null } },
    });
    await stopTimer(clearAction);
    expect(callsOf('clear_live')).toHaveLength(0);
    expect(callsOf('output_bus_clear_live').map((call) => call.args)).toEqual([{ busId: 'side' }]);
    expect(consoleStore.getState().outputBusItems.side?.liveItem).toBeNull();
    expect(consoleStore.getState().liveItem).toEqual(verse);
  });

  it('a timer on the primary is cleared there while the operator works on another bus', async () => {
    installFakeBackend({ get_current_item: timer(), clear_live: null, output_bus_clear_live: null });
    seedConsoleStore({ timerRunning: true, timerBusId: 'primary', selectedOutputBusId: 'side', liveItem: timer() });
    expect(await stopTimer(clearAction)).toBe(true);
    expect(callsOf('output_bus_clear_live')).toHaveLength(0);
    expect(callsOf('clear_live')).toHaveLength(1);
    expect(consoleStore.getState().liveItem).toBeNull();
  });
});

describe('reset', () => {
  it.each([
    { name: 'with a timer on air it also clears the program', live: timer(), clears: 1 },
    { name: 'with a verse on air it only drops the flag', live: verse, clears: 0 },
  ])('$name', async ({ live, clears }) => {
    installFakeBackend({ get_current_item: live, clear_live: null });
    seedConsoleStore({ timerRunning: true, timerBusId: 'primary', liveItem: live });
    resetTimer(clearAction);
    expect(consoleStore.getState().timerRunning).toBe(false);
    await new Promise((done) => setTimeout(done, 0));
    expect(callsOf('clear_live')).toHaveLength(clears);
  });
});
