import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testTransport } from '../../bridge';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { recordingStatus } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { IDLE_BROADCAST } from '../streaming/streamingModel';
import { LIVE_POLL_MS, SystemDiagnosticsProvider } from './SystemDiagnosticsProvider';
import SystemTab from './SystemTab';

function renderConsole(showTab: boolean) {
  const view = (tab: boolean) => (
    <LocaleProvider>
      <SystemDiagnosticsProvider>{tab ? <SystemTab /> : <p>another workspace</p>}</SystemDiagnosticsProvider>
    </LocaleProvider>
  );
  const rendered = render(view(showTab));
  return { ...rendered, show: (tab: boolean) => rendered.rerender(view(tab)) };
}

/** Lets the answers arrive; the polls' timers are fake, so nothing else moves. */
const settle = () => act(() => vi.advanceTimersByTimeAsync(1));

const rowOf = (id: string) => document.querySelector(`[data-check="${id}"]`) as HTMLElement;

describe('the diagnostics workspace', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows the checks, the jobs and the load, and polls only while it is open', async () => {
    installFakeBackend({
      system_metrics: {
        cpu_usage_percent: 12.4,
        used_ram_percent: 80,
        used_disk_percent: 95.2,
        active_rtmp_sessions: 0,
      },
      recording_status: recordingStatus({ active: true, width: 1920, height: 1080, fps: 30 }),
      stream_rtmp_status: IDLE_BROADCAST,
    });
    const view = renderConsole(false);
    await act(() => vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 3));
    // The checks run with the console; the live part waits for a watcher.
    expect(callsOf('system_info')).toHaveLength(1);
    expect(callsOf('ndi_status')).toHaveLength(1);
    expect(callsOf('system_metrics')).toHaveLength(0);

    view.show(true);
    await settle();
    expect(within(rowOf('engine')).getByText('Ready')).toBeTruthy();
    expect(within(rowOf('engine')).getByText(/encoded with libx264/)).toBeTruthy();
    expect(within(rowOf('ndi')).getByText('NDI output is not available in this build of Quorvane.')).toBeTruthy();
    expect(within(rowOf('recording')).getByText('1920×1080 at 30 fps')).toBeTruthy();
    expect(within(rowOf('broadcast')).getByText('No broadcast is running.')).toBeTruthy();
    expect(screen.getByText('Example CPU @ 3.00GHz')).toBeTruthy();
    const meters = screen.getAllByRole('meter');
    expect(meters.map((meter) => meter.getAttribute('aria-valuenow'))).toEqual(['12', '80', '95']);
    expect(meters[2].className).toContain('tone-error');

    await act(() => vi.advanceTimersByTimeAsync(LIVE_POLL_MS));
    expect(callsOf('system_metrics')).toHaveLength(2);

    view.show(false);
    await act(() => vi.advanceTimersByTimeAsync(LIVE_POLL_MS * 3));
    expect(callsOf('system_metrics')).toHaveLength(2);
    expect(callsOf('system_info')).toHaveLength(1);
  });

  it('says what it could not check, and opens the system logs', async () => {
    installFakeBackend({
      system_info: fail('The window may not run the command system_info.'),
      system_metrics: fail('The system figures could not be read.'),
      recording_status: recordingStatus(),
      stream_rtmp_status: IDLE_BROADCAST,
    });
    renderConsole(true);
    await settle();
    expect(within(rowOf('engine')).getByText('Not checked')).toBeTruthy();
    expect(
      within(rowOf('capture')).getByText(
        'Could not check this computer: The window may not run the command system_info.',
      ),
    ).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(
      'Could not read this computer’s load: The system figures could not be read.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open system logs' }));
    expect(consoleStore.getState().isLogOpen).toBe(true);
  });
});
