import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RecordingEntry } from '../../generated/contract';
import { resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { testTransport } from '../../bridge';
import { recordingStatus } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider, useProgramAudio } from './ProgramAudioProvider';
import { RecordingProvider, useRecording } from './RecordingProvider';
import RecordingsTab from './RecordingsTab';
import { recorderActions } from './recorderActions';

vi.mock('../../live/canvas/ProgramSurfacePreview', () => ({ ProgramSurfacePreview: () => null }));

const idle = recordingStatus();
const running = recordingStatus({ active: true, width: 1920, height: 1080, fps: 30, startedMs: Date.now() });

function renderTab() {
  return render(
    <LocaleProvider>
      <ProgramAudioProvider>
        <RecordingProvider>
          <RecordingsTab />
        </RecordingProvider>
      </ProgramAudioProvider>
    </LocaleProvider>,
  );
}

describe('the recorder', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
  });

  it('records at 1920 × 1080 and 30 fps without a record-main configuration, without audio when none is chosen', async () => {
    installFakeBackend({
      recording_status: idle,
      recording_start: running,
      recordings_list: [],
      audio_devices: ['Room mic'],
    });
    renderTab();
    await act(flush);
    fireEvent.click(screen.getByLabelText(/Program audio/));
    fireEvent.click(screen.getByText('Record'));
    await act(flush);
    expect(callsOf('recording_start')[0].args).toEqual({ width: 1920, height: 1080, fps: 30, audioDevice: null });
    expect(screen.getByRole('status').textContent).toMatch(/^REC 0:0\d$/);
    expect(screen.getByText('Stop & Save')).toBeTruthy();
  });

  it('a failed stop shows its sentence, returns to idle and shows no Saved line', async () => {
    installFakeBackend({
      recording_status: running,
      recording_stop_active: fail(
        'The recording could not be saved (exit code: 1). Check available disk space and try again.',
      ),
      recordings_list: [],
      audio_devices: [],
    });
    renderTab();
    await act(flush);
    fireEvent.click(screen.getByText('Stop & Save'));
    await act(flush);
    expect(screen.getByRole('alert').textContent).toBe(
      'Failed to stop recording: The recording could not be saved (exit code: 1). Check available disk space and try again.',
    );
    expect(screen.getByText('Record')).toBeTruthy();
    expect(screen.queryByText(/^Saved /)).toBeNull();
  });

  it('the record and stop actions reach the recorder from a key: the chosen input, one start per press, the saved file listed', async () => {
    window.localStorage.setItem('pref_programAudioDevice', 'Room mic');
    let current = idle;
    let saved: RecordingEntry[] = [];
    installFakeBackend({
      recording_status: () => current,
      recording_start: () => (current = running),
      recording_stop_active: () => {
        current = idle;
        saved = [{ name: 'Service.mp4', size: 10, modified: 1 }];
        return saved[0];
      },
      recordings_list: () => saved,
      audio_devices: ['Room mic'],
    });
    renderTab();
    await act(flush);
    fireEvent.click(screen.getByLabelText(/Program audio/));
    expect(recorderActions.available('recordingStart')).toBe(true);
    expect(recorderActions.available('recordingStop')).toBe(false);
    expect(await recorderActions.run('recordingStop', 'key')).toBe(false);

    // Two presses before the first answer: the second waits for it instead of sending again.
    let started: boolean[] = [];
    await act(async () => {
      started = await Promise.all([
        recorderActions.run('recordingStart', 'key'),
        recorderActions.run('recordingStart', 'key'),
      ]);
    });
    expect(started).toEqual([true, false]);
    expect(callsOf('recording_start')).toHaveLength(1);
    expect(callsOf('recording_start')[0].args).toMatchObject({ audioDevice: 'Room mic' });
    expect(recorderActions.available('recordingStart')).toBe(false);
    expect(recorderActions.available('recordingAbort')).toBe(true);

    await act(async () => void expect(await recorderActions.run('recordingStop', 'key')).toBe(true));
    await act(flush);
    expect(screen.getByText('Record')).toBeTruthy();
    expect(screen.getByText('Service.mp4')).toBeTruthy();
    expect(recorderActions.available('recordingStop')).toBe(false);
  });

  it.each([
    ['the saved file', { recording_stop_active: { name: 'Service.mp4', size: 10, modified: 1 } }, 'Saved Service.mp4'],
    [
      'a failed stop',
      { recording_stop_active: fail('The disk is full.') },
      'Failed to stop recording: The disk is full.',
    ],
  ])('says what Stop & Save did right under the buttons: %s', async (_case, answers, sentence) => {
    installFakeBackend({ recording_status: running, recordings_list: [], audio_devices: [], ...answers });
    renderTab();
    await act(flush);
    fireEvent.click(screen.getByText('Stop & Save'));
    await act(flush);
    const buttons = screen.getByText('Record').closest('.qv-recorder-buttons');
    expect(buttons?.nextElementSibling?.textContent).toBe(sentence);
  });

  it('without a recorder mounted the actions have nothing to do', async () => {
    installFakeBackend({ recording_status: running, recordings_list: [], audio_devices: [] });
    const view = renderTab();
    await act(flush);
    expect(recorderActions.available('recordingAbort')).toBe(true);
    view.unmount();
    expect(recorderActions.available('recordingStart')).toBe(false);
    expect(recorderActions.available('recordingAbort')).toBe(false);
    expect(await recorderActions.run('recordingAbort', 'key')).toBe(false);
    expect(callsOf('recording_abort')).toHaveLength(0);
  });

  it('a stored input no longer listed is forgotten; a listed one is kept trimmed', async () => {
    window.localStorage.setItem('pref_programAudioDevice', '  Mic  ');
    installFakeBackend({ audio_devices: ['Other'] });
    let seen: string | null = 'unset';
    function Probe() {
      seen = useProgramAudio().device;
      return null;
    }
    render(
      <ProgramAudioProvider>
        <Probe />
      </ProgramAudioProvider>,
    );
    expect(seen).toBe('Mic');
    await act(flush);
    expect(seen).toBeNull();
    expect(window.localStorage.getItem('pref_programAudioDevice')).toBeNull();
  });

  it('the hooks refuse to run outside their providers', () => {
    const silence = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    function Bare({ hook }: { hook: () => unknown }) {
      hook();
      return null;
    }
    expect(() => render(<Bare hook={useRecording} />)).toThrow('useRecording must be used within RecordingProvider');
    expect(() => render(<Bare hook={useProgramAudio} />)).toThrow(
      'useProgramAudio must be used within ProgramAudioProvider',
    );
    silence.mockRestore();
  });
});
