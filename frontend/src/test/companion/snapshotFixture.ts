// A snapshot for the companion page's tests: nothing live, a viewer without
// permissions, control free; each test changes what it is about. And a client
// connected over a scripted socket that has received it.
import { act } from '@testing-library/react';
import type { RemoteSnapshot } from '../../generated/contract';
import { DEVICE_ID_KEY, RemoteClient, TOKEN_KEY, type SocketLike } from '../../companion/client';

export const NO_PERMISSIONS = { scripture: false, song: false, camera: false, lower_third: false, presentation: false };

export function snapshotFixture(revision: number, extra: Partial<RemoteSnapshot> = {}): RemoteSnapshot {
  return {
    active_bible_version: 'KJV',
    active_service: null,
    background_logo: false,
    bible_versions: ['KJV'],
    blackout: false,
    capture_active: false,
    connected: true,
    controller_state: { kind: 'viewing' },
    live_item: null,
    lower_third: null,
    lt_templates: [],
    output_visible: true,
    overflow_camera_ids: [],
    permissions: NO_PERMISSIONS,
    protocol_version: 1,
    revision,
    role: 'viewer',
    schedule_entries: [],
    songs: [],
    staged_item: null,
    ...extra,
  };
}

export class Socket implements SocketLike {
  readyState = 1;
  sent: string[] = [];
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  send(text: string) {
    this.sent.push(text);
  }
  close() {}
}

export function connected(extra: Partial<RemoteSnapshot>) {
  const socket = new Socket();
  const client = new RemoteClient({
    url: 'wss://h/ws',
    openSocket: () => socket,
    storage: {
      getItem: (key) => (key === TOKEN_KEY ? 't' : key === DEVICE_ID_KEY ? 'me' : null),
      setItem: () => {},
      removeItem: () => {},
    },
    random: () => 1,
    setTimer: () => 0,
    clearTimer: () => {},
    isVisible: () => true,
  });
  client.start(null, 'Phone');
  const snapshot = snapshotFixture(1, extra);

  act(() => {
    socket.onopen?.({});
    socket.onmessage?.({ data: JSON.stringify({ kind: 'snapshot', revision: 1, timestamp: 1, payload: snapshot }) });
  });
  return { client, socket };
}
