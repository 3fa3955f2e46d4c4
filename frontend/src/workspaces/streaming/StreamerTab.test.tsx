import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { BroadcastStatus, StreamDestination } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { outputConfig, systemInfo } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { SystemDiagnosticsProvider } from '../diagnostics/SystemDiagnosticsProvider';
import { ProgramAudioProvider } from '../recordings/ProgramAudioProvider';
import StreamerTab from './StreamerTab';
import { broadcastActions } from './broadcastActions';
import { IDLE_BROADCAST } from './streamingModel';

vi.mock('../../live/canvas/ProgramSurfacePreview', () => ({ ProgramSurfacePreview: () => null }));

const dest = (id: string, enabled = true): StreamDestination => ({
  id,
  label: `Room ${id}`,
  platform: 'custom-rtmp',
  mode: 'rtmp',
  url: `rtmp://127.0.0.1:1935/live`,
  stream_key: `key-${id}`,
  enabled,
  audio: true,
});

const live: BroadcastStatus = {
  ...IDLE_BROADCAST,
  active: true,
  width: 1920,
  height: 1080,
  fps: 30,
  destinations: [
    {
      id: 'a',
      label: 'Room a',
      active: true,
      url: 'rtmp://127.0.0.1:1935/live/****',
      frames: 0,
      bytes: 0,
      error: null,
      audioAttached: false,
    },
    {
      id: 'b',
      label: 'Room b',
      active: false,
      url: 'rtmp://127.0.0.1:1935/live/****',
      frames: 0,
      bytes: 0,
      error: 'This destination stopped publishing: Connection refused',
      audioAttached: false,
    },
  ],
};

function renderTab(destinations: StreamDestination[], outputVisible = true) {
  consoleStore
    .getState()
    .setOutputs([
      outputConfig({ id: 'output', visible: outputVisible }),
      outputConfig({ id: 'stream-main', stream_destinations: destinations }),
    ]);
  return render(
    <LocaleProvider>
      <SystemDiagnosticsProvider>
        <ProgramAudioProvider>
          <StreamerTab />
        </ProgramAudioProvider>
      </SystemDiagnosticsProvider>
    </LocaleProvider>,
  );
}

describe('the streaming workspace', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
  });

  it('goes live on the enabled destinations and shows each card’s pill from the status', async () => {
    let current = IDLE_BROADCAST;
    installFakeBackend({
      stream_rtmp_status: () => current,
      stream_rtmp_start: () => (current = live),
      outputs_update: null,
      audio_devices: [],
      ndi_status: {
        supported: false,
        reason: 'No NDI here.',
        compiled: false,
        runtimePresent: false,
        runtimePath: null,
      },
    });
    renderTab([dest('a'), dest('b'), dest('c', false)]);
    await act(flush);
    expect(screen.getAllByText('Offline')).toHaveLength(3);
    const goLive = screen.getByText('Go Live All');
    expect(goLive.closest('button')?.title).toBe('Go live on every enabled destination');
    fireEvent.click(goLive);
    await act(flush);
    await act(flush);
    const sent = callsOf('stream_rtmp_start')[0].args as { destinations: { id: string }[]; audioDevice: unknown };
    expect(sent.destinations.map((d) => d.id)).toEqual(['a', 'b']);
    expect(sent.audioDevice).toBeNull();
    expect(screen.getByText('Live', { selector: '.qv-streamer-card .qv-streamer-pill' })).toBeTruthy();
    expect(screen.getByText('Error', { selector: '.qv-streamer-pill' })).toBeTruthy();
    expect(screen.getByText('Stop All')).toBeTruthy();
    expect((screen.getAllByPlaceholderText('Stream key')[0] as HTMLInputElement).type).toBe('password');
  });

  it('with every destination disabled the button is disabled and says why; a failed start is a toast', async () => {
    installFakeBackend({
      stream_rtmp_status: IDLE_BROADCAST,
      stream_rtmp_start: fail("Destination 'Room a' has a non-RTMP URL: RTMP://h/live"),
      outputs_update: null,
      audio_devices: [],
    });
    const view = renderTab([dest('a', false)], false);
    await act(flush);
    const button = screen.getByText('Go Live All').closest('button')!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe('Enable at least one destination');
    fireEvent.click(screen.getByLabelText(/Master Go Live/));
    await act(flush);
    expect(button.disabled).toBe(false);
    expect(button.title).toBe('Open the output window first so it can be captured');
    fireEvent.click(button);
    await act(flush);
    await act(flush);
    expect(consoleStore.getState().toast).toBe(
      "Could not go live: Destination 'Room a' has a non-RTMP URL: RTMP://h/live",
    );
    view.unmount();
  });

  it('Go Live All and Stop All are actions with the button’s rule; once the workspace is left only Go Live All answers, with where to go', async () => {
    let current = IDLE_BROADCAST;
    installFakeBackend({
      stream_rtmp_status: () => current,
      stream_rtmp_start: () => (current = live),
      stream_rtmp_stop: () => {
        current = IDLE_BROADCAST;
        return null;
      },
      outputs_update: null,
      audio_devices: [],
    });
    const view = renderTab([dest('a', false)]);
    await act(flush);
    // No enabled destination: the key has nothing to do, as the button is disabled.
    expect(broadcastActions.available('broadcastStart')).toBe(false);
    expect(await broadcastActions.run('broadcastStart', 'key')).toBe(false);
    fireEvent.click(screen.getByLabelText(/Master Go Live/));
    await act(flush);
    expect(broadcastActions.available('broadcastStart')).toBe(true);
    expect(broadcastActions.available('broadcastStop')).toBe(false);
    await act(async () => void expect(await broadcastActions.run('broadcastStart', 'key')).toBe(true));
    await act(flush);
    expect(callsOf('stream_rtmp_start')).toHaveLength(1);
    expect(screen.getByText('Stop All')).toBeTruthy();
    expect(broadcastActions.available('broadcastStart')).toBe(false);
    await act(async () => void expect(await broadcastActions.run('broadcastStop', 'key')).toBe(true));
    await act(flush);
    expect(callsOf('stream_rtmp_stop')).toHaveLength(1);
    expect(screen.getByText('Go Live All')).toBeTruthy();
    view.unmount();
    expect(broadcastActions.available('broadcastStart')).toBe(true);
    expect(broadcastActions.available('broadcastStop')).toBe(false);
    expect(await broadcastActions.run('broadcastStart', 'key')).toBe(false);
    expect(callsOf('stream_rtmp_start')).toHaveLength(1);
  });

  it('with the media engine hidden from the program, says so and keeps its RTMP destinations from going live', async () => {
    installFakeBackend({
      stream_rtmp_status: IDLE_BROADCAST,
      outputs_update: null,
      audio_devices: [],
      system_info: systemInfo({ ffmpeg_available: false, h264_encoder: 'unavailable' }),
    });
    renderTab([dest('a')]);
    await act(flush);
    await act(flush);
    const reason = 'The built-in media engine is unavailable. Reinstall Quorvane to restore streaming.';
    expect(screen.getByText(`RTMP destinations are disabled: ${reason}`)).toBeTruthy();
    const button = screen.getByText('Go Live All').closest('button')!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe(`RTMP is unavailable: ${reason}`);
    expect(screen.getByText("Go Live is unavailable until this destination's requirements are met.")).toBeTruthy();
    expect(callsOf('stream_rtmp_start')).toHaveLength(0);
  });

  it('blocks an NDI destination with the sentence of a failed NDI check', async () => {
    installFakeBackend({
      stream_rtmp_status: IDLE_BROADCAST,
      outputs_update: null,
      audio_devices: [],
      ndi_status: fail('Command ndi_status not found'),
    });
    renderTab([{ ...dest('n'), platform: 'ndi', mode: 'ndi', url: '' }]);
    await act(flush);
    await act(flush);
    const button = screen.getByText('Go Live All').closest('button')!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe('NDI is unavailable: Could not check NDI support.');
    expect(screen.getByText('Could not check NDI support.')).toBeTruthy();
  });

  it.each([
    ['no destination', [], 'en', 'Enable at least one destination'],
    ['only disabled ones', [dest('a', false)], 'fr', 'Activez au moins une destination'],
  ])('says in words why Go Live All is off with %s', async (_case, destinations, locale, sentence) => {
    window.localStorage.setItem('pref_locale', locale);
    installFakeBackend({ stream_rtmp_status: IDLE_BROADCAST, audio_devices: [] });
    renderTab(destinations);
    await act(flush);
    expect(screen.getByTestId('streamer-gate').textContent).toBe(sentence);
  });

  it('names the generic RTMP platform in the operator language, the brands as they are', async () => {
    window.localStorage.setItem('pref_locale', 'es');
    installFakeBackend({ stream_rtmp_status: IDLE_BROADCAST, audio_devices: [] });
    renderTab([dest('a')]);
    await act(flush);
    const options = [...screen.getByLabelText('Plataforma').querySelectorAll('option')].map((o) => o.textContent);
    expect(options).toEqual(expect.arrayContaining(['RTMP personalizado', 'YouTube', 'Twitch']));
    expect(screen.queryByText('Custom RTMP')).toBeNull();
    expect(screen.getByRole('button', { name: 'RTMP personalizado' })).toBeTruthy();
  });
});
