import { describe, expect, it } from 'vitest';
import type { RemoteSnapshot } from '../generated/contract';
import {
  COMMAND_TIME_LIMIT_MS,
  DEVICE_ID_KEY,
  CommandError,
  LEASE_RENEW_MS,
  RemoteClient,
  TOKEN_KEY,
  pairingCodeFromHash,
  retryDelay,
  type KeyValueStore,
  type SocketLike,
} from './client';
import { snapshotFixture } from '../test/companion/snapshotFixture';

/** A socket the test scripts: it records what the page sends and delivers what the test says. */
class FakeSocket implements SocketLike {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  closed = false;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  deliver(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
}

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => void (data[key] = value),
    removeItem: (key) => void delete data[key],
  };
}

/** Timers the test runs by hand, in order of their due time. */
function manualTimers() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; run: () => void; ms: number }>();
  return {
    setTimer: (run: () => void, ms: number) => {
      const id = next++;
      timers.set(id, { at: now + ms, run, ms });
      return id;
    },
    clearTimer: (id: unknown) => void timers.delete(id as number),
    pendingDelays: () => [...timers.values()].map((timer) => timer.ms),
    advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].run();
      }
      now = until;
    },
  };
}

const snapshot = (revision: number, extra: Partial<RemoteSnapshot> = {}) =>
  snapshotFixture(revision, {
    permissions: { scripture: true, song: true, camera: false, lower_third: true, presentation: true },
    role: 'operator',
    ...extra,
  });

const verseItem = (verse: number) => ({
  type: 'Verse',
  data: { book: 'John', chapter: 3, verse, text: 'text ' + verse, version: 'KJV' },
});

function setup(storage = memoryStore(), visible = true) {
  const sockets: FakeSocket[] = [];
  const timers = manualTimers();
  const client = new RemoteClient({
    url: 'wss://host/ws',
    openSocket: () => {
      const socket = new FakeSocket();
      sockets.push(socket);
      return socket;
    },
    storage,
    random: () => 1,
    setTimer: timers.setTimer,
    clearTimer: timers.clearTimer,
    isVisible: () => visible,
  });
  const last = () => sockets[sockets.length - 1];
  /** Connects with the stored token and answers with a snapshot of `revision`. */
  const authenticated = (revision = 5, extra: Partial<RemoteSnapshot> = {}) => {
    last().open();
    last().deliver({ kind: 'snapshot', revision, timestamp: 1, payload: snapshot(revision, extra) });
  };
  return { client, sockets, timers, storage, last, authenticated };
}

describe('pairing', () => {
  it('reads the code from the address fragment', () => {
    expect(pairingCodeFromHash('#pair=AB12CD34')).toBe('AB12CD34');
    expect(pairingCodeFromHash('#x=1&pair=Q%20R')).toBe('Q R');
    expect(pairingCodeFromHash('#pair=')).toBeNull();
    expect(pairingCodeFromHash('')).toBeNull();
  });

  it('asks for a code when there is neither a code nor a token', () => {
    const { client, sockets } = setup();
    client.start(null, 'Phone');
    expect(client.getState().phase).toBe('need-code');
    expect(sockets).toHaveLength(0);
  });

  it('pairs with the code, keeps the token and authenticates with it after a reload', () => {
    const { client, last, storage } = setup();
    client.start('AB12CD34', 'Ana’s phone');
    last().open();
    expect(last().sent[0]).toEqual({
      command_id: 'pair',
      type: 'remote.pair',
      payload: { pairing_token: 'AB12CD34', device_name: 'Ana’s phone' },
    });
    last().deliver({
      command_id: 'pair',
      ok: true,
      revision: 3,
      result: { device_id: 'dev-1', device_token: 'f'.repeat(32), permissions: {}, role: 'viewer' },
    });
    last().deliver({ kind: 'snapshot', revision: 3, timestamp: 1, payload: snapshot(3) });
    expect(storage.data[TOKEN_KEY]).toBe('f'.repeat(32));
    expect(storage.data[DEVICE_ID_KEY]).toBe('dev-1');
    expect(client.getState().phase).toBe('ready');

    const reloaded = setup(storage);
    reloaded.client.start(null, 'Ana’s phone');
    reloaded.last().open();
    expect(reloaded.last().sent[0]).toEqual({
      command_id: 'auth',
      type: 'remote.authenticate',
      payload: { device_token: 'f'.repeat(32) },
    });
  });

  it('a pairing answer without a result keeps no token and the page goes on', () => {
    const { client, last, storage } = setup();
    client.start('AB12CD34', 'Phone');
    last().open();
    last().deliver({ command_id: 'pair', ok: true, revision: 3 });
    last().deliver({ kind: 'snapshot', revision: 3, timestamp: 1, payload: snapshot(3) });
    expect(storage.data[TOKEN_KEY]).toBeUndefined();
    expect(client.getState().phase).toBe('ready');
  });

  it.each([
    ['revoked', true],
    ['unknown_token', true],
  ])('a stored token refused with %s is forgotten and the page returns to pairing', (code) => {
    const { client, last, storage } = setup(memoryStore({ [TOKEN_KEY]: 'abc' }));
    client.start(null, 'Phone');
    last().open();
    last().deliver({ command_id: 'handshake', ok: false, revision: 0, error: { code, message: 'm' } });
    last().drop();
    expect(storage.data[TOKEN_KEY]).toBeUndefined();
    expect(client.getState()).toMatchObject({ phase: 'need-code', error: { code } });
  });

  it.each(['pairing_expired', 'pairing_used', 'pairing_unknown', 'rate_limited'])(
    'a pairing refused with %s shows the code field again without retrying',
    (code) => {
      const { client, last, sockets, timers } = setup();
      client.start('OLD', 'Phone');
      last().open();
      last().deliver({ command_id: 'handshake', ok: false, revision: 0, error: { code, message: 'm' } });
      last().drop();
      timers.advance(60_000);
      expect(sockets).toHaveLength(1);
      expect(client.getState()).toMatchObject({ phase: 'need-code', error: { code } });
    },
  );
});

describe('revisions', () => {
  it('ignores events at or below the snapshot and follows the later ones', () => {
    const { client, last, authenticated } = setup(memoryStore({ [TOKEN_KEY]: 't' }));
    client.start(null, 'Phone');
    authenticated(10);
    last().deliver({ kind: 'live.changed', revision: 10, timestamp: 2, payload: { live_item: verseItem(1) } });
    expect(client.getState().snapshot?.live_item).toBeNull();
    last().deliver({ kind: 'live.changed', revision: 11, timestamp: 2, payload: { live_item: verseItem(2) } });
    last().deliver({ kind: 'blackout.changed', revision: 12, timestamp: 2, payload: { blackout: true } });
    expect(client.getState().snapshot).toMatchObject({ live_item: verseItem(2), blackout: true });
    expect(client.getState().revision).toBe(12);

    // A snapshot replaces everything, whatever came before.
    last().deliver({ kind: 'snapshot', revision: 20, timestamp: 3, payload: snapshot(20) });
    expect(client.getState().snapshot).toMatchObject({ live_item: null, blackout: false });
    last().deliver({ kind: 'staged.changed', revision: 19, timestamp: 2, payload: { staged_item: verseItem(3) } });
    expect(client.getState().snapshot?.staged_item).toBeNull();

    // An empty snapshot (the server could not write one) leaves the view as it was.
    last().deliver({ kind: 'snapshot', revision: 30, timestamp: 4, payload: {} });
    expect(client.getState()).toMatchObject({ snapshotRevision: 20, snapshot: { live_item: null } });
  });

  it('commands that act on what the screen shows carry its revision', async () => {
    const { client, last, authenticated } = setup(memoryStore({ [TOKEN_KEY]: 't' }));
    client.start(null, 'Phone');
    authenticated(7);
    last().deliver({
      kind: 'controller.changed',
      revision: 8,
      timestamp: 2,
      payload: { controller_state: { kind: 'viewing' } },
    });
    const next = client.call(
      'bible.go_live_next',
      { book: 'John', chapter: 3, verse: 16, version: 'KJV' },
      { current: true },
    );
    const plain = client.call('bible.versions', null);
    expect(last().sent.slice(-2)).toEqual([
      {
        command_id: 'c1',
        type: 'bible.go_live_next',
        payload: { book: 'John', chapter: 3, verse: 16, version: 'KJV' },
        expected_revision: 8,
      },
      { command_id: 'c2', type: 'bible.versions', payload: null },
    ]);
    last().deliver({ command_id: 'c2', ok: true, revision: 8, result: ['KJV'] });
    last().deliver({ command_id: 'c1', ok: true, revision: 9 });
    await expect(plain).resolves.toEqual(['KJV']);
    await expect(next).resolves.toBeUndefined();
  });

  it('a stale revision refreshes the view instead of retrying the command', async () => {
    const { client, last, authenticated } = setup(memoryStore({ [TOKEN_KEY]: 't' }));
    client.start(null, 'Phone');
    authenticated(4);
    const step = client.call('display.stage_next', null, { current: true });
    last().deliver({
      command_id: 'c1',
      ok: false,
      revision: 6,
      error: { code: 'stale_revision', message: 'Revision mismatch (expected 4, current 6)' },
    });
    await expect(step).rejects.toMatchObject({ code: 'stale_revision' });
    const sent = last().sent;
    expect(sent[sent.length - 1]).toMatchObject({ type: 'snapshot.get', payload: null });
    expect(sent.filter((frame) => frame.type === 'display.stage_next')).toHaveLength(1);
    last().deliver({ command_id: 'c2', ok: true, revision: 6, result: snapshot(6, { blackout: true }) });
    await Promise.resolve();
    expect(client.getState()).toMatchObject({ revision: 6, snapshotRevision: 6, snapshot: { blackout: true } });
  });
});

describe('commands and reconnection', () => {
  it('a command without an answer expires with "timeout"', async () => {
    const { client, authenticated, timers } = setup(memoryStore({ [TOKEN_KEY]: 't' }));
    client.start(null, 'Phone');
    authenticated();
    const call = client.call('bible.versions', null);
    timers.advance(COMMAND_TIME_LIMIT_MS - 1);
    let settled = false;
    void call.catch(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    timers.advance(1);
    await expect(call).rejects.toEqual(new CommandError('timeout', ''));
  });

  it('reconnects after 1 s doubling to 30 s, re-authenticates, and starts over after a snapshot', async () => {
    const { client, last, sockets, timers, authenticated } = setup(memoryStore({ [TOKEN_KEY]: 't' }));
    client.start(null, 'Phone');
    authenticated();
    const inFlight = client.call('bible.versions', null);
    last().drop();
    await expect(inFlight).rejects.toMatchObject({ code: 'disconnected' });

    const delays: number[] = [];
    for (let attempt = 0; attempt < 7; attempt++) {
      const state = client.getState();
      expect(state.phase).toBe('waiting');
      delays.push(state.retryInMs!);
      timers.advance(state.retryInMs!);
      last().drop();
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    timers.advance(client.getState().retryInMs!);
    last().open();
    expect(last().sent[0]).toMatchObject({ type: 'remote.authenticate', payload: { device_token: 't' } });
    last().deliver({ kind: 'snapshot', revision: 9, timestamp: 1, payload: snapshot(9) });
    expect(client.getState().phase).toBe('ready');
    last().drop();
    expect(client.getState().retryInMs).toBe(1000);
    expect(sockets.length).toBe(9);
  });

  it('jitter takes up to a quarter off each delay', () => {
    expect(retryDelay(0, () => 0)).toBe(750);
    expect(retryDelay(3, () => 0.5)).toBe(7000);
    expect(retryDelay(40, () => 1)).toBe(30000);
  });

  it("knows itself from the snapshot's reader id, not from the lease holder", () => {
    const held = (device_id: string) => ({ kind: 'held', device_id, device_name: 'Phone', expires_at: 1 }) as const;
    const cases = [
      { stored: undefined, reader: 'dev-1', holder: 'dev-1', holding: true },
      { stored: 'old-id', reader: 'dev-1', holder: 'dev-1', holding: true },
      { stored: 'dev-1', reader: 'dev-1', holder: 'other', holding: false },
      { stored: 'dev-1', reader: undefined, holder: 'dev-1', holding: true },
    ];
    for (const c of cases) {
      const { client, last, timers, authenticated } = setup(
        memoryStore(c.stored ? { [TOKEN_KEY]: 't', [DEVICE_ID_KEY]: c.stored } : { [TOKEN_KEY]: 't' }),
      );
      client.start(null, 'Phone');
      authenticated(5, { controller_device_id: c.reader, controller_state: held(c.holder) });
      timers.advance(LEASE_RENEW_MS);
      const renewals = last().sent.filter((frame) => frame.type === 'remote.renew_lease');
      expect(renewals, JSON.stringify(c)).toHaveLength(c.holding ? 1 : 0);
    }
  });

  it('renews the lease only while holding control and in view', () => {
    for (const visible of [true, false]) {
      const { client, last, timers, authenticated } = setup(
        memoryStore({ [TOKEN_KEY]: 't', [DEVICE_ID_KEY]: 'dev-1' }),
        visible,
      );
      client.start(null, 'Phone');
      authenticated(5);
      timers.advance(LEASE_RENEW_MS);
      expect(last().sent.filter((frame) => frame.type === 'remote.renew_lease')).toHaveLength(0);
      last().deliver({
        kind: 'controller.changed',
        revision: 6,
        timestamp: 2,
        payload: { controller_state: { kind: 'held', device_id: 'dev-1', device_name: 'Phone', expires_at: 1 } },
      });
      timers.advance(LEASE_RENEW_MS);
      expect(last().sent.filter((frame) => frame.type === 'remote.renew_lease')).toHaveLength(visible ? 1 : 0);
      last().deliver({
        kind: 'controller.changed',
        revision: 7,
        timestamp: 2,
        payload: { controller_state: { kind: 'held', device_id: 'other', device_name: 'Tablet', expires_at: 1 } },
      });
      expect(timers.pendingDelays()).not.toContain(LEASE_RENEW_MS);
    }
  });
});
