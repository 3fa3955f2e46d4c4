import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RemoteDeviceStatus, RemoteStatus } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { runRemoteAction } from './runRemoteAction';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, deferred, fail, installFakeBackend } from '../../test/fakeBackend';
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

  it('sends each device control with its arguments, from the keyboard too', async () => {
    const devices = [device(1, { role: 'viewer', permissions: model.allPermissions(false) }), device(2)];
    let current = on({ devices });
    const answer = () => current;
    installFakeBackend({
      remote_status: answer,
      remote_set_role: answer,
      remote_set_permissions: answer,
      remote_set_auto_revoke: answer,
      remote_rename_device: answer,
    });
    renderTab();
    await settle();
    const [first] = screen.getAllByTestId('remote-device');

    fireEvent.change(within(first).getByTestId('remote-role'), { target: { value: 'admin' } });
    await settle();
    expect(callsOf('remote_set_role').map((call) => call.args)).toEqual([{ deviceId: 'dev-1', role: 'admin' }]);

    fireEvent.click(within(first).getByTestId('remote-perms'));
    await settle();
    expect(callsOf('remote_set_permissions').map((call) => call.args)).toEqual([
      { deviceId: 'dev-1', permissions: model.allPermissions(true) },
    ]);

    fireEvent.change(screen.getByTestId('remote-auto-revoke'), { target: { value: 'off' } });
    fireEvent.change(screen.getByTestId('remote-auto-revoke'), { target: { value: '72' } });
    await settle();
    expect(callsOf('remote_set_auto_revoke').map((call) => call.args)).toEqual([{ hours: null }, { hours: 72 }]);

    // Rename: Escape gives up without a call, Enter sends the text.
    fireEvent.click(within(first).getByTestId('remote-rename'));
    fireEvent.keyDown(screen.getByTestId('remote-rename-input'), { key: 'Escape' });
    expect(screen.queryByTestId('remote-rename-input')).toBeNull();
    fireEvent.click(within(first).getByTestId('remote-rename'));
    const field = screen.getByTestId('remote-rename-input');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '  Pulpit  ' } });
    current = on({ devices: [{ ...devices[0], name: 'Pulpit' }, devices[1]] });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(callsOf('remote_rename_device').map((call) => call.args)).toEqual([
      { deviceId: 'dev-1', name: '  Pulpit  ' },
    ]);
    expect(screen.queryByTestId('remote-rename-input')).toBeNull();
    expect(screen.getByText('Pulpit')).toBeTruthy();
  });

  it('keeps the rename field open with the sentence of a refused name', async () => {
    installFakeBackend({
      remote_status: on({ devices: [device(1)] }),
      remote_rename_device: fail('Device name is too long (max 48 characters)'),
    });
    renderTab();
    await settle();
    fireEvent.click(screen.getByTestId('remote-rename'));
    fireEvent.keyDown(screen.getByTestId('remote-rename-input'), { key: 'Enter' });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Could not rename the device: Device name is too long (max 48 characters)',
    );
    expect(screen.getByTestId('remote-rename-input')).toBeTruthy();
  });

  it('revokes one device or all only after confirming', async () => {
    installFakeBackend({
      remote_status: on({ devices: [device(1), device(2)] }),
      remote_revoke_device: on({ devices: [device(2)] }),
      remote_revoke_all: on(),
    });
    renderTab();
    await settle();
    fireEvent.click(screen.getAllByTestId('remote-revoke')[0]);
    expect(screen.getByRole('alertdialog').textContent).toContain(device(1).name);
    fireEvent.click(within(screen.getByRole('alertdialog')).getByText('Cancel'));
    expect(callsOf('remote_revoke_device')).toHaveLength(0);

    fireEvent.click(screen.getAllByTestId('remote-revoke')[0]);
    fireEvent.click(within(screen.getByRole('alertdialog')).getByText('Revoke'));
    await settle();
    expect(callsOf('remote_revoke_device').map((call) => call.args)).toEqual([{ deviceId: 'dev-1' }]);
    expect(screen.getAllByTestId('remote-device')).toHaveLength(1);

    fireEvent.click(screen.getByTestId('remote-revoke-all'));
    expect(screen.getByRole('alertdialog').textContent).toContain('All 1 paired devices');
    fireEvent.click(within(screen.getByRole('alertdialog')).getByText('Revoke all'));
    await settle();
    expect(callsOf('remote_revoke_all')).toHaveLength(1);
    expect(screen.queryByTestId('remote-device')).toBeNull();
    expect(screen.queryByTestId('remote-revoke-all')).toBeNull();
  });

  describe('actions run through runRemoteAction by another caller', () => {
    it('sends the command, shows the answered status, and disables the controls while it runs', async () => {
      let current = on({ devices: [device(1)] });
      const held = deferred<RemoteStatus>();
      installFakeBackend({
        remote_status: () => current,
        remote_set_role: (args) => {
          current = on({ devices: [device(1, { role: args.role })] });
          return held.promise;
        },
      });
      renderTab();
      await settle();
      let ran: Promise<boolean> = Promise.resolve(false);
      act(() => {
        ran = runRemoteAction('remoteSetRole', 'key', { deviceId: 'dev-1', role: 'viewer' });
      });
      expect(callsOf('remote_set_role').map((call) => call.args)).toEqual([{ deviceId: 'dev-1', role: 'viewer' }]);
      expect(screen.getByTestId('remote-switch').hasAttribute('disabled')).toBe(true);
      expect((screen.getByTestId('remote-auto-revoke') as HTMLSelectElement).disabled).toBe(true);

      held.resolve(current);
      await settle();
      await expect(ran).resolves.toBe(true);
      expect((screen.getByTestId('remote-role') as HTMLSelectElement).value).toBe('viewer');
      expect(screen.getByTestId('remote-switch').hasAttribute('disabled')).toBe(false);
    });

    it('puts the sentence of a failure on screen and asks for the status again', async () => {
      let current = on({ devices: [device(1), device(2)] });
      installFakeBackend({
        remote_status: () => current,
        remote_revoke_all: () => {
          // One device went before the rest failed: the list must show what stands.
          current = on({ devices: [device(2)] });
          throw new Error('The device list could not be saved: disk full');
        },
        remote_regenerate_pairing: () => current,
      });
      renderTab();
      await settle();
      const asked = callsOf('remote_status').length;
      let ran = true;
      await act(async () => {
        ran = await runRemoteAction('remoteRevokeAll', 'key');
      });
      await settle();
      expect(ran).toBe(false);
      expect(screen.getByRole('alert').textContent).toBe(
        'Could not revoke the devices: The device list could not be saved: disk full',
      );
      expect(callsOf('remote_status').length).toBe(asked + 1);
      expect(screen.getAllByTestId('remote-device').map((row) => row.dataset.deviceId)).toEqual(['dev-2']);

      // The next action starts without the old sentence.
      await act(async () => {
        await runRemoteAction('remoteNewCode', 'key');
      });
      expect(screen.queryByRole('alert')).toBeNull();
    });

    it('acts on nothing behind an open confirmation, which itself still revokes', async () => {
      installFakeBackend({ remote_status: on({ devices: [device(1)] }), remote_revoke_all: on() });
      renderTab();
      await settle();
      fireEvent.click(screen.getByTestId('remote-revoke-all'));
      let ran = true;
      await act(async () => {
        ran = await runRemoteAction('remoteRevokeAll', 'key');
      });
      expect(ran).toBe(false);
      expect(callsOf('remote_revoke_all')).toHaveLength(0);
      fireEvent.click(within(screen.getByRole('alertdialog')).getByText('Revoke all'));
      await settle();
      expect(callsOf('remote_revoke_all')).toHaveLength(1);
    });

    it('keeps the sentence of an action that failed while the workspace was closed until it is seen', async () => {
      installFakeBackend({ remote_status: model.OFF_STATUS, remote_enable: fail('Port 8443 is in use') });
      await act(async () => {
        await runRemoteAction('remoteEnable', 'key');
      });
      const view = renderTab();
      await settle();
      expect(screen.getByRole('alert').textContent).toBe('Could not switch the remote control on: Port 8443 is in use');
      view.unmount();
      expect(consoleStore.getState().remoteFailure).toBeNull();
    });
  });

  it('offers to take control back only while a device holds it, and shows the fingerprint', async () => {
    const held = on({
      devices: [device(1)],
      controller_state: { kind: 'held', device_id: 'dev-1', device_name: 'Pulpit', expires_at: 1 },
      certificate_fingerprint: 'ab'.repeat(32),
    });
    installFakeBackend({
      remote_status: held,
      remote_claim_control: { ...held, controller_state: { kind: 'viewing' } },
    });
    renderTab();
    await settle();
    expect(screen.getByTestId('remote-controller').textContent).toBe('Pulpit holds control');
    expect(screen.getByTestId('remote-fingerprint').textContent).toBe(Array(32).fill('AB').join(':'));
    fireEvent.click(screen.getByTestId('remote-take-back'));
    await settle();
    expect(callsOf('remote_claim_control')).toHaveLength(1);
    expect(screen.queryByTestId('remote-take-back')).toBeNull();
    expect(screen.getByTestId('remote-controller').textContent).toBe('No device holds control.');
  });

  it('names each address refused for wrong codes while the refusal lasts', async () => {
    let current = on({
      pairing_refusals: [
        { address: '192.168.1.77', limit: 'address', refused_at: 100 },
        { address: '192.168.1.78', limit: 'all_addresses', refused_at: 99 },
      ],
    });
    installFakeBackend({ remote_status: () => current });
    renderTab();
    await settle();
    const lines = within(screen.getByTestId('remote-refusals'))
      .getAllByText(/./)
      .map((line) => line.textContent);
    expect(lines).toEqual([
      'Pairing from 192.168.1.77 is refused for a minute: too many wrong pairing codes came from it.',
      'Pairing is refused for a minute (last tried from 192.168.1.78): too many wrong pairing codes came from this network.',
    ]);
    current = on();
    await wait(POLL_MS);
    expect(screen.queryByTestId('remote-refusals')).toBeNull();
  });
});
