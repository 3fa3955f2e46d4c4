import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RemoteDeviceStatus, RemoteStatus } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { TopBar } from '../../shell/TopBar';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { OFF_STATUS } from './remoteModel';
import { PILL_POLL_MS, remoteListeners, startRemoteStatus } from './remoteStatus';

const phone = (id: string, connected: boolean): RemoteDeviceStatus => ({
  id,
  name: `Phone ${id}`,
  role: 'viewer',
  permissions: { scripture: false, song: false, camera: false, lower_third: false, presentation: false },
  paired_at: 1,
  connected,
});

const on = (devices: RemoteDeviceStatus[]): RemoteStatus => ({
  ...OFF_STATUS,
  enabled: true,
  port: 8443,
  urls: ['https://10.0.0.2:8443/remote'],
  devices,
});

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const deviceEvent = (payload: unknown) => remoteListeners[0].apply(payload as never);

describe('the remote status outside the workspace', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetConsoleStore();
    testTransport().sent.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('the top bar pill counts connected devices, hides while off or after a failure, every 5 s', async () => {
    let answer: () => RemoteStatus = () => on([phone('a', true), phone('b', false), phone('c', true)]);
    installFakeBackend({ remote_status: () => answer() });
    render(
      <LocaleProvider>
        <TopBar />
      </LocaleProvider>,
    );
    const stop = startRemoteStatus();
    await wait(0);
    expect(screen.getByLabelText('Remote control devices').textContent).toContain('Remote 2');

    answer = () => OFF_STATUS;
    await wait(PILL_POLL_MS);
    expect(screen.queryByLabelText('Remote control devices')).toBeNull();

    answer = () => on([phone('a', false)]);
    await wait(PILL_POLL_MS);
    expect(screen.getByLabelText('Remote control devices').textContent).toContain('Remote 0');

    answer = fail('The remote hub is not registered');
    await wait(PILL_POLL_MS);
    expect(screen.queryByLabelText('Remote control devices')).toBeNull();

    stop();
    const asked = callsOf('remote_status').length;
    await wait(3 * PILL_POLL_MS);
    expect(callsOf('remote_status')).toHaveLength(asked);
  });

  it.each([
    [{ event: 'connected', device_name: 'Ana' }, 'Ana connected to Remote Control'],
    [{ event: 'disconnected', device_name: 'Ana' }, 'Ana disconnected'],
    [{ event: 'revoked', device_name: '<i>Ben</i>' }, '<i>Ben</i> revoked'],
    [{ event: 'auto_revoked', device_name: 'Cy' }, 'Cy auto-revoked (idle)'],
    [{ event: 'renamed', device_name: 'Cy' }, null],
    [{ event: 'connected' }, null],
  ])('a device event %j shows %j and asks for the status when it is known', async (payload, toast) => {
    installFakeBackend({ remote_status: on([]) });
    deviceEvent(payload);
    await wait(0);
    expect(consoleStore.getState().toast).toBe(toast);
    expect(callsOf('remote_status')).toHaveLength(toast ? 1 : 0);
  });
});
