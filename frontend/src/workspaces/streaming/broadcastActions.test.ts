import { afterEach, describe, expect, it } from 'vitest';
import { consoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import {
  canStartBroadcast,
  canStopBroadcast,
  BROADCAST_ACTIONS,
  openBroadcastDoor,
  startBroadcast,
  stopBroadcast,
  type BroadcastDoor,
} from './broadcastActions';

const door = (live: boolean): BroadcastDoor => ({
  canStart: !live,
  canStop: live,
  start: async () => true,
  stop: async () => true,
});

describe('Stop All once the streaming workspace is left', () => {
  afterEach(() => {
    // A fresh idle door and its closing leave nothing behind for the next case.
    openBroadcastDoor(door(false))();
    window.localStorage.removeItem('pref_locale');
  });

  it.each([
    ['left while live: the key still stops the broadcast', true, true, 1],
    ['left while idle: the key has nothing to stop', false, false, 0],
  ])('%s', async (_case, live, stoppable, stopCalls) => {
    installFakeBackend({ stream_rtmp_stop: null });
    const close = openBroadcastDoor(door(live));
    close();
    expect(canStartBroadcast()).toBe(false);
    expect(canStopBroadcast()).toBe(stoppable);
    expect(await stopBroadcast()).toBe(stoppable);
    expect(callsOf('stream_rtmp_stop')).toHaveLength(stopCalls);
    // Stopped once, it is not stopped again.
    expect(canStopBroadcast()).toBe(false);
  });

  it("says why a stop failed, in the operator's language, and lets the operator try again", async () => {
    window.localStorage.setItem('pref_locale', 'es');
    installFakeBackend({ stream_rtmp_stop: fail('El proceso de transmisión no responde.') });
    openBroadcastDoor(door(true))();
    expect(await stopBroadcast()).toBe(false);
    expect(consoleStore.getState().toast).toContain('El proceso de transmisión no responde.');
    expect(consoleStore.getState().toast).not.toMatch(/^Stop/);
    expect(canStopBroadcast()).toBe(true);
  });

  it('leaves the stop to the workspace while it is shown', async () => {
    installFakeBackend({ stream_rtmp_stop: null });
    let stopped = 0;
    const close = openBroadcastDoor({ ...door(true), stop: async () => ++stopped > 0 });
    expect(await stopBroadcast()).toBe(true);
    expect([stopped, callsOf('stream_rtmp_stop').length]).toEqual([1, 0]);
    close();
  });
});

describe('Go Live All away from the streaming workspace', () => {
  afterEach(() => {
    openBroadcastDoor(door(false))();
    consoleStore.getState().setToast(null);
    window.localStorage.removeItem('pref_locale');
  });

  it.each([
    ['idle: the key says where to go live from', false, 'fr', 'Ouvrez Diffusion pour passer en direct'],
    ['a broadcast left running: the key has nothing to say', true, 'en', null],
  ])('%s', async (_case, live, locale, sentence) => {
    window.localStorage.setItem('pref_locale', locale);
    installFakeBackend({});
    openBroadcastDoor(door(live))();
    const record = BROADCAST_ACTIONS.broadcastStart;
    expect(record.enabled()).toBe(!live);
    expect(await startBroadcast()).toBe(false);
    const toast = consoleStore.getState().toast;
    if (sentence) expect(toast).toContain(sentence);
    else expect(toast).toBeFalsy();
  });
});
