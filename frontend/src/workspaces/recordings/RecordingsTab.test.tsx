import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { testTransport } from '../../bridge';
import { recordingStatus } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider, useProgramAudio } from './ProgramAudioProvider';
import { RecordingProvider, useRecording } from './RecordingProvider';
import RecordingsTab from './RecordingsTab';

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
