import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RemoteDeviceStatus, RemoteStatus } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { qrPath } from './qrCode';
import * as model from './remoteModel';
import RemoteTab from './RemoteTab';
import { POLL_MS } from './useRemote';

// Counts the device rows drawn: each draw asks once whether the device has every permission.
vi.mock('./remoteModel', async (original) => {
  const actual = await original<typeof import('./remoteModel')>();
  return { ...actual, allPermitted: vi.fn(actual.allPermitted) };
});

const device = (n: number, extra: Partial<RemoteDeviceStatus> = {}): RemoteDeviceStatus => ({
  id: `dev-${n}`,
  name: `Phone number ${n} of the very long named welcome team in the east gallery`,
  role: 'operator',
  permissions: { scripture: true, song: true, camera: true, lower_third: true, presentation: true },
  paired_at: 1000 - n,
  connected: false,
  ...extra,
});

const on = (extra: Partial<RemoteStatus> = {}): RemoteStatus => ({
  ...model.OFF_STATUS,
  enabled: true,
  port: 8443,
  urls: ['https://192.168.1.20:8443/remote'],
  pairing_code: 'AB12CD34',
  pairing_expires_at: Math.floor(Date.now() / 1000) + 1800,
  ...extra,
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function renderTab() {
  return render(
    <LocaleProvider>
      <RemoteTab />
    </LocaleProvider>,
  );
}

describe('the remote workspace', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetConsoleStore();
    testTransport().sent.length = 0;
    vi.mocked(model.allPermitted).mockClear();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('switches on, shows the link, code and QR code, polls every 4 s, and stops when switched off', async () => {
    let current: RemoteStatus = model.OFF_STATUS;
    installFakeBackend({
      remote_status: () => current,
      remote_enable: () => (current = on()),
      remote_disable: () => (current = { ...model.OFF_STATUS }),
    });
    renderTab();
    await settle();
    const toggle = screen.getByTestId('remote-switch');
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(screen.getByText(/The remote control is off/)).toBeTruthy();
    await wait(3 * POLL_MS);
    expect(callsOf('remote_status')).toHaveLength(1);

    fireEvent.click(toggle);
    await settle();
    expect(callsOf('remote_enable')).toHaveLength(1);
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByTestId('remote-link').textContent).toBe('https://192.168.1.20:8443/remote#pair=AB12CD34');
    expect(screen.getByTestId('remote-code').textContent).toBe('AB12CD34');
    expect(screen.getByTestId('remote-code-left').textContent).toMatch(/^Expires in (29:59|30:00)$/);
    expect(screen.getByTestId('remote-qr').querySelector('path')?.getAttribute('d')).toBe(
      qrPath('https://192.168.1.20:8443/remote#pair=AB12CD34').path,
    );

    const polled = callsOf('remote_status').length;
    await wait(2 * POLL_MS);
    expect(callsOf('remote_status').length).toBe(polled + 2);

    fireEvent.click(toggle);
    await settle();
    expect(callsOf('remote_disable')).toHaveLength(1);
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    const afterOff = callsOf('remote_status').length;
    await wait(3 * POLL_MS);
    expect(callsOf('remote_status').length).toBe(afterOff);
  });

  it('stops polling when the workspace closes', async () => {
    installFakeBackend({ remote_status: on() });
    const view = renderTab();
    await settle();
    await wait(POLL_MS);
    expect(callsOf('remote_status')).toHaveLength(2);
    view.unmount();
    await wait(3 * POLL_MS);
    expect(callsOf('remote_status')).toHaveLength(2);
  });

  it('shows the sentence of a failed call on screen', async () => {
    installFakeBackend({
      remote_status: model.OFF_STATUS,
      remote_enable: fail('Could not bind the remote server: address in use'),
    });
    renderTab();
    await settle();
    fireEvent.click(screen.getByTestId('remote-switch'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Could not switch the remote control on: Could not bind the remote server: address in use',
    );
    expect(screen.getByTestId('remote-switch').getAttribute('aria-checked')).toBe('false');
  });

  it('with 30 devices redraws only the row that changed, and nothing when a poll changes nothing', async () => {
    const devices = Array.from({ length: 30 }, (_, n) => device(n, n === 0 ? { name: '<b>Ana</b>' } : {}));
    let current = on({ devices });
    installFakeBackend({ remote_status: () => JSON.parse(JSON.stringify(current)) as RemoteStatus });
    renderTab();
    await settle();
    expect(screen.getAllByTestId('remote-device')).toHaveLength(30);
    const drawn = vi.mocked(model.allPermitted);
    expect(drawn).toHaveBeenCalledTimes(30);

    drawn.mockClear();
    await wait(POLL_MS);
    expect(drawn).not.toHaveBeenCalled();

    current = on({ devices: devices.map((d, n) => (n === 7 ? { ...d, connected: true } : d)) });
    await wait(POLL_MS);
    expect(drawn).toHaveBeenCalledTimes(1);
    const row = screen.getAllByTestId('remote-device')[7];
    expect(row.querySelector('.qv-remote-dot.is-connected')).toBeTruthy();
    // A name from a phone is drawn as text, never as markup.
    expect(screen.getByText('<b>Ana</b>')).toBeTruthy();
  });
});
