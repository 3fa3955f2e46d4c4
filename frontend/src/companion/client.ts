// The companion page's protocol client: one WebSocket to the remote server, the
// handshake (pairing code or stored device token), commands with a pending map and
// time limits, the live state kept from the snapshot and the events that follow
// it, and reconnection with back-off. Everything the server sends is data: the
// page draws it as text.
import type {
  ControllerState,
  RemoteError,
  RemoteEvent,
  RemoteEventFrame,
  RemoteMethodName,
  RemoteMethodPayloads,
  RemoteMethodResults,
  RemoteResponse,
  RemoteResponseTo,
  RemoteSnapshot,
} from '../generated/contract';

/** The part of a WebSocket the client uses, so tests can script one. */
export interface SocketLike {
  readonly readyState: number;
  send(text: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface ClientDeps {
  url: string;
  openSocket: (url: string) => SocketLike;
  storage: KeyValueStore;
  random: () => number;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  isVisible: () => boolean;
}

export const TOKEN_KEY = 'quorvane.remote.token';
export const DEVICE_NAME_KEY = 'quorvane.remote.deviceName';
export const DEVICE_ID_KEY = 'quorvane.remote.deviceId';
/** How long a command may wait for its answer. */
export const COMMAND_TIME_LIMIT_MS = 10_000;
/** Control lapses after 600 s unrenewed; renew well before that while held. */
export const LEASE_RENEW_MS = 240_000;
const FIRST_RETRY_MS = 1_000;
const LAST_RETRY_MS = 30_000;

/** Where the page stands with the server. */
export type Phase =
  | 'need-code' // no token and no code: the page asks for the code
  | 'connecting' // the socket is opening or the handshake runs
  | 'ready' // a snapshot arrived: the live state is current
  | 'waiting'; // the connection dropped; a retry is scheduled

/** A failure to show: the server's code, or one of the page's own. */
export interface ShownError {
  code: string;
  message: string;
}

export interface ClientState {
  phase: Phase;
  snapshot: RemoteSnapshot | null;
  /** The highest revision seen in a snapshot, an event or a response. */
  revision: number;
  /** The revision of the last snapshot; events at or below it are old news. */
  snapshotRevision: number;
  error: ShownError | null;
  notice: string | null;
  retryInMs: number | null;
}

/** What a method sends; a method without a payload record sends null. */
export type MethodPayload<M extends RemoteMethodName> = M extends keyof RemoteMethodPayloads
  ? RemoteMethodPayloads[M]
  : null;
export type MethodResult<M extends RemoteMethodName> = M extends keyof RemoteMethodResults
  ? RemoteMethodResults[M]
  : undefined;

/** A failed command; `code` is the server's code or "timeout" / "disconnected". */
export class CommandError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: CommandError) => void;
  timer: unknown;
}

/** The delay before retry number `attempt` (0-based): 1 s doubling to 30 s, each with jitter. */
export function retryDelay(attempt: number, random: () => number): number {
  const base = Math.min(LAST_RETRY_MS, FIRST_RETRY_MS * 2 ** Math.min(attempt, 15));
  // Up to a quarter less, so phones that lost the same Wi-Fi do not return in step.
  return Math.round(base * (0.75 + 0.25 * random()));
}

/** The pairing code of an address fragment "#pair=CODE", or null. */
export function pairingCodeFromHash(hash: string): string | null {
  const match = /(?:^#|&)pair=([^&]*)/.exec(hash);
  if (!match) return null;
  const code = decodeURIComponent(match[1]).trim();
  return code === '' ? null : code;
}

/** Applies one event to the state; older events than the last snapshot are ignored. */
export function applyEvent(state: ClientState, event: RemoteEventFrame): ClientState {
  if (event.kind === 'snapshot') {
    const snapshot: RemoteSnapshot | null = event.payload;
    // The server sends an empty object when it could not write the snapshot: keep what is shown.
    if (!snapshot || typeof snapshot !== 'object' || !snapshot.permissions || !snapshot.controller_state) return state;
    return {
      ...state,
      phase: 'ready',
      snapshot,
      snapshotRevision: snapshot.revision ?? event.revision,
      revision: Math.max(snapshot.revision ?? event.revision, event.revision),
      retryInMs: null,
    };
  }
  if (!state.snapshot || event.revision <= state.snapshotRevision) return state;
  const next = { ...state, revision: Math.max(state.revision, event.revision) };
  const snap = state.snapshot;
  switch (event.kind) {
    case 'live.changed':
      return { ...next, snapshot: { ...snap, live_item: event.payload.live_item } };
    case 'staged.changed':
      return { ...next, snapshot: { ...snap, staged_item: event.payload.staged_item } };
    case 'schedule.changed':
      return {
        ...next,
        snapshot: { ...snap, active_service: event.payload.active_service, schedule_entries: event.payload.entries },
      };
    case 'lower_third.changed':
      return { ...next, snapshot: { ...snap, lower_third: event.payload.lower_third } };
    case 'output.changed':
      return {
        ...next,
        snapshot: {
          ...snap,
          output_visible: event.payload.output_visible,
          overflow_camera_ids: event.payload.overflow_camera_ids,
        },
      };
    case 'capture.changed':
      return { ...next, snapshot: { ...snap, capture_active: event.payload.capture_active } };
    case 'blackout.changed':
      return { ...next, snapshot: { ...snap, blackout: event.payload.blackout } };
    case 'logo.changed':
      return { ...next, snapshot: { ...snap, background_logo: event.payload.logo } };
    case 'controller.changed':
      return { ...next, snapshot: { ...snap, controller_state: event.payload.controller_state } };
    case 'operator.notice':
      return { ...next, notice: event.payload.message };
    default:
      return next;
  }
}

/** Whether the device `deviceId` holds the control lease in `snapshot`. */
export function holdsControl(snapshot: RemoteSnapshot | null, deviceId: string | null): boolean {
  const controller: ControllerState | undefined = snapshot?.controller_state;
  return !!controller && !!deviceId && controller.kind === 'held' && controller.device_id === deviceId;
}

const INITIAL: ClientState = {
  phase: 'connecting',
  snapshot: null,
  revision: 0,
  snapshotRevision: 0,
  error: null,
  notice: null,
  retryInMs: null,
};

/** Handshake failures that mean the stored token is no good any more. */
const TOKEN_REFUSED = new Set(['revoked', 'unknown_token']);
const PAIRING_REFUSED = new Set(['pairing_expired', 'pairing_used', 'pairing_unknown', 'rate_limited']);

export class RemoteClient {
  private state: ClientState = INITIAL;
  private listeners = new Set<() => void>();
  private eventListeners = new Set<(event: RemoteEvent) => void>();
  private socket: SocketLike | null = null;
  private pending = new Map<string, Pending>();
  private nextId = 1;
  private attempt = 0;
  private retryTimer: unknown = null;
  private renewTimer: unknown = null;
  private pairingCode: string | null = null;
  private deviceName = '';
  private stopped = false;

  constructor(private readonly deps: ClientDeps) {}

  getState = (): ClientState => this.state;

  /** This device's id, from its pairing reply. */
  /** This device's id: the snapshot names its reader, which holds even when the id kept
   *  from pairing is missing (another tab, cleared site data) or out of date. */
  deviceId = (): string | null => this.state.snapshot?.controller_device_id ?? this.deps.storage.getItem(DEVICE_ID_KEY);

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Hears every event as it arrives, also those that change no shown state (the camera's signalling). */
  onEvent = (listener: (event: RemoteEvent) => void): (() => void) => {
    this.eventListeners.add(listener);
    return () => this.eventListeners.delete(listener);
  };

  /** Starts with a pairing code when one is given, else with the stored token. */
  start(pairingCode: string | null, deviceName: string): void {
    this.deviceName = deviceName;
    this.pairingCode = pairingCode;
    if (!pairingCode && !this.deps.storage.getItem(TOKEN_KEY)) {
      this.set({ phase: 'need-code' });
      return;
    }
    this.connect();
  }

  /** Pairs with a code typed on the page. */
  pair(code: string, deviceName: string): void {
    const trimmed = code.trim();
    if (trimmed === '') return;
    this.deps.storage.setItem(DEVICE_NAME_KEY, deviceName);
    this.deviceName = deviceName;
    this.pairingCode = trimmed;
    this.set({ error: null });
    this.closeSocket();
    this.connect();
  }

  stop(): void {
    this.stopped = true;
    this.cancelRetry();
    this.setRenewTimer(false);
    this.closeSocket();
  }

  dismissNotice(): void {
    this.set({ notice: null, error: null });
  }

  /** Sends one command; `current` makes it carry the revision this screen shows. */
  call<M extends RemoteMethodName>(
    method: M,
    payload: MethodPayload<M>,
    options: { current?: boolean } = {},
  ): Promise<MethodResult<M>> {
    const socket = this.socket;
    if (!socket || this.state.phase !== 'ready' || socket.readyState !== 1) {
      return Promise.reject(new CommandError('disconnected', ''));
    }
    const commandId = `c${this.nextId++}`;
    const frame: Record<string, unknown> = { command_id: commandId, type: method, payload };
    if (options.current) frame.expected_revision = this.state.revision;
    return new Promise<MethodResult<M>>((resolve, reject) => {
      const timer = this.deps.setTimer(() => {
        this.pending.delete(commandId);
        reject(new CommandError('timeout', ''));
      }, COMMAND_TIME_LIMIT_MS);
      this.pending.set(commandId, { resolve: resolve as (value: unknown) => void, reject, timer });
      socket.send(JSON.stringify(frame));
    });
  }

  /** Fetches a fresh snapshot and puts it in place of the state. */
  async refresh(): Promise<void> {
    const snapshot = await this.call('snapshot.get', null);
    this.set(
      applyEvent(this.state, {
        kind: 'snapshot',
        revision: snapshot.revision,
        timestamp: 0,
        payload: snapshot,
      }),
    );
  }

  private set(change: Partial<ClientState> | ClientState): void {
    this.state = { ...this.state, ...change };
    this.renewWhileHolding();
    for (const listener of this.listeners) listener();
  }

  private connect(): void {
    if (this.stopped) return;
    this.cancelRetry();
    this.set({ phase: 'connecting', retryInMs: null });
    let socket: SocketLike;
    try {
      socket = this.deps.openSocket(this.deps.url);
    } catch {
      this.scheduleRetry();
      return;
    }
    this.socket = socket;
    socket.onopen = () => this.handshake(socket);
    socket.onmessage = (event) => {
      if (this.socket === socket && typeof event.data === 'string') this.receive(event.data);
    };
    socket.onclose = () => {
      if (this.socket === socket) this.dropped();
    };
    socket.onerror = () => {};
  }

  private handshake(socket: SocketLike): void {
    if (this.pairingCode) {
      socket.send(
        JSON.stringify({
          command_id: 'pair',
          type: 'remote.pair',
          payload: { pairing_token: this.pairingCode, device_name: this.deviceName },
        }),
      );
      return;
    }
    const token = this.deps.storage.getItem(TOKEN_KEY) ?? '';
    socket.send(JSON.stringify({ command_id: 'auth', type: 'remote.authenticate', payload: { device_token: token } }));
  }

  private receive(text: string): void {
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (!message || typeof message !== 'object') return;
    if ('kind' in message) {
      // The server writes every frame from its records: an event's payload is its kind's.
      const event = message as RemoteEventFrame;
      if (event.kind === 'snapshot') this.attempt = 0;
      this.set(applyEvent(this.state, event));
      for (const listener of this.eventListeners) listener(message as RemoteEvent);
      return;
    }
    if (!('ok' in message)) return;
    // The pairing's answer is the one response that no pending command waits for.
    if (message.ok && (message as RemoteResponse).command_id === 'pair') {
      this.paired(message as RemoteResponseTo<'remote.pair'>);
      return;
    }
    this.answer(message as RemoteResponse);
  }

  private paired(response: RemoteResponseTo<'remote.pair'>): void {
    if (!response.result) return;
    this.deps.storage.setItem(TOKEN_KEY, response.result.device_token);
    this.deps.storage.setItem(DEVICE_ID_KEY, response.result.device_id);
    this.pairingCode = null;
  }

  private answer(response: RemoteResponse): void {
    if (response.command_id === 'handshake' && !response.ok) {
      this.handshakeRefused(response.error ?? { code: 'unknown_token', message: '' });
      return;
    }
    if (response.revision > this.state.revision) this.set({ revision: response.revision });
    const pending = this.pending.get(response.command_id);
    if (!pending) return;
    this.pending.delete(response.command_id);
    this.deps.clearTimer(pending.timer);
    if (response.ok) {
      pending.resolve(response.result);
      return;
    }
    const error: RemoteError = response.error ?? { code: 'internal_error', message: '' };
    pending.reject(new CommandError(error.code, error.message));
    // A screen that acted on an old view is brought up to date instead of retrying.
    if (error.code === 'stale_revision') void this.refresh().catch(() => {});
  }

  private handshakeRefused(error: RemoteError): void {
    if (TOKEN_REFUSED.has(error.code) && !this.pairingCode) {
      this.deps.storage.removeItem(TOKEN_KEY);
      this.deps.storage.removeItem(DEVICE_ID_KEY);
      this.closeSocket();
      this.set({ phase: 'need-code', snapshot: null, error });
      return;
    }
    if (PAIRING_REFUSED.has(error.code) || this.pairingCode) {
      this.pairingCode = null;
      this.closeSocket();
      this.set({ phase: 'need-code', snapshot: null, error });
      return;
    }
    // A handshake that timed out: try again like any dropped connection.
    this.set({ error });
  }

  private dropped(): void {
    this.socket = null;
    this.failPending();
    if (this.stopped || this.state.phase === 'need-code') return;
    this.scheduleRetry();
  }

  private scheduleRetry(): void {
    const delay = retryDelay(this.attempt++, this.deps.random);
    this.set({ phase: 'waiting', retryInMs: delay });
    this.retryTimer = this.deps.setTimer(() => {
      this.retryTimer = null;
      this.connect();
    }, delay);
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) this.deps.clearTimer(this.retryTimer);
    this.retryTimer = null;
  }

  private failPending(): void {
    for (const [, pending] of this.pending) {
      this.deps.clearTimer(pending.timer);
      pending.reject(new CommandError('disconnected', ''));
    }
    this.pending.clear();
  }

  private closeSocket(): void {
    const socket = this.socket;
    this.socket = null;
    this.failPending();
    if (socket) {
      socket.onclose = null;
      socket.onmessage = null;
      socket.close();
    }
  }

  /** Renews the lease only while this device holds it and the page is in view. */
  private renewWhileHolding(): void {
    const wanted = this.state.phase === 'ready' && holdsControl(this.state.snapshot, this.deviceId());
    this.setRenewTimer(wanted);
  }

  private setRenewTimer(on: boolean): void {
    if (on && this.renewTimer === null) {
      this.renewTimer = this.deps.setTimer(() => {
        this.renewTimer = null;
        if (this.deps.isVisible()) void this.call('remote.renew_lease', null).catch(() => {});
        this.renewWhileHolding();
      }, LEASE_RENEW_MS);
    } else if (!on && this.renewTimer !== null) {
      this.deps.clearTimer(this.renewTimer);
      this.renewTimer = null;
    }
  }
}
