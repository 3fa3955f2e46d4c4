import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { bridge, testTransport } from '../../bridge';
import type { AiScriptureStatus, Verse } from '../../generated/contract';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider } from '../recordings/ProgramAudioProvider';
import { AiScriptureProvider, STOPPED_STATUS } from './AiScriptureProvider';
import { AssistantSection } from './AssistantSection';
import { FEEDBACK_KEY, type PerformanceSummary } from './assistantLogic';
import { suggestion } from '../../test/assistant/suggestionFixture';

const START = 1_800_000_000_000;
const listening: AiScriptureStatus = {
  ...STOPPED_STATUS,
  state: 'listening',
  audioDevice: 'Room mic',
  version: 'KJV',
  message: 'Listening',
  startedAt: START,
};

interface Fixture {
  stageVerse: ReturnType<typeof vi.fn<(verse: Verse) => Promise<boolean>>>;
  sendLive: ReturnType<typeof vi.fn<(verse: Verse) => Promise<boolean>>>;
  clock: { now: number };
}

function renderSection(): Fixture {
  const fixture: Fixture = {
    stageVerse: vi.fn(async () => true),
    sendLive: vi.fn(async () => true),
    clock: { now: START },
  };
  render(
    <LocaleProvider>
      <ProgramAudioProvider>
        <AiScriptureProvider stageVerse={fixture.stageVerse} sendLive={fixture.sendLive} now={() => fixture.clock.now}>
          <AssistantSection />
        </AiScriptureProvider>
      </ProgramAudioProvider>
    </LocaleProvider>,
  );
  return fixture;
}

async function deliver(event: string, payload: unknown) {
  await act(async () => {
    bridge.deliver(event, payload);
    await flush();
  });
}

const badge = () => screen.getByTestId('assistant-badge').textContent;

describe('the Live Scripture Assistant section', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
  });

  it('Start without a chosen input opens Settings and does not call ai_start', async () => {
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: ['Room mic'] });
    renderSection();
    await act(flush);
    expect(screen.getByText('No microphone selected')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Start AI Scripture listening'));
    await act(flush);
    expect(callsOf('ai_start')).toHaveLength(0);
    expect(consoleStore.getState().activeTab).toBe('settings');
    expect(consoleStore.getState().toast).toBe('Choose an AI Scripture microphone in Settings before listening.');
  });

  it('starts on the chosen input, auto-stages a final 0.89 reference once, and Stop sends the summary', async () => {
    window.localStorage.setItem('pref_programAudioDevice', 'Room mic');
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: ['Room mic'], ai_start: listening, ai_stop: null });
    const fixture = renderSection();
    await act(flush);
    expect(badge()).toBe('Idle');
    fireEvent.click(screen.getByTitle('Start AI Scripture listening'));
    await act(flush);
    expect(callsOf('ai_start')[0]?.args).toEqual({ audioDevice: 'Room mic', version: 'KJV', mode: 'service' });
    expect(badge()).toBe('Live');
    const meter = screen.getByTestId('assistant-meter');
    for (const [level, lit] of [
      [0.5, '12'],
      [1 / 24, '1'],
      [0.999, '23'],
      [1, '24'],
      [0.01, '0'],
    ] as const) {
      await deliver('ai-scripture-audio-level', { level });
      expect(meter.dataset.lit, `level ${level}`).toBe(lit);
    }

    await deliver('ai-scripture-transcript', {
      id: 'a',
      text: 'turn to',
      isFinal: true,
      confidence: 1,
      timestamp: START,
    });
    await deliver('ai-scripture-transcript', {
      id: 'b',
      text: 'john three',
      isFinal: false,
      confidence: 1,
      timestamp: START,
    });
    expect(screen.getByTestId('assistant-transcript').textContent).toBe('turn to john three');
    expect(screen.getByText('1 · 2w')).toBeTruthy();

    fixture.clock.now = START + 40;
    await deliver(
      'ai-scripture-suggestion',
      suggestion({ confidence: 0.89, timestamp: START, sourceTranscriptTimestamp: START - 10 }),
    );
    expect(fixture.stageVerse).toHaveBeenCalledOnce();
    expect(fixture.sendLive).not.toHaveBeenCalled();
    expect(consoleStore.getState().toast).toBe('John 3:16 auto-staged at 89% confidence. Review it before Go Live.');
    const card = screen.getByTestId('assistant-card');
    expect(within(card).getByText('John 3:16')).toBeTruthy();
    expect(within(card).getByText('For God so loved the world')).toBeTruthy();
    expect(within(card).getByText('Citation')).toBeTruthy();
    expect(screen.getByText('1 found')).toBeTruthy();

    fireEvent.click(screen.getByTitle('Stop AI Scripture listening'));
    await act(flush);
    const performance = callsOf('ai_stop')[0]?.args.performance as unknown as PerformanceSummary;
    expect(performance).toMatchObject({
      mode: 'service',
      suggestions: 1,
      staged: 1,
      autoStaged: 1,
      finalTranscriptSegments: 1,
    });
    expect(performance.asrUpdateToDetectionMs).toMatchObject({ count: 1, p50Ms: 10 });
    expect(performance.detectionToOperatorMs).toMatchObject({ count: 1, p50Ms: 40 });
    expect(badge()).toBe('Idle');
    expect(screen.getByTestId('assistant-meter').dataset.lit).toBe('0');
  });

  it('with Auto Live on, a repeat within 8 s is ignored and one 9 s later goes live again', async () => {
    installFakeBackend({ ai_status: listening, audio_devices: [] });
    consoleStore.getState().setSettings({
      ...consoleStore.getState().settings,
      ai_scripture_auto_live: true,
      ai_scripture_auto_live_references: true,
    });
    const fixture = renderSection();
    await act(flush);
    await deliver('ai-scripture-suggestion', suggestion({ id: 'x1', confidence: 0.95, timestamp: START }));
    await deliver('ai-scripture-suggestion', suggestion({ id: 'x2', confidence: 0.95, timestamp: START + 5_000 }));
    expect(fixture.sendLive).toHaveBeenCalledTimes(1);
    await deliver('ai-scripture-suggestion', suggestion({ id: 'x3', confidence: 0.95, timestamp: START + 9_000 }));
    expect(fixture.sendLive).toHaveBeenCalledTimes(2);
    expect(fixture.stageVerse).not.toHaveBeenCalled();
    expect(consoleStore.getState().toast).toBe(
      'John 3:16 went live automatically via AI Scripture. Review Auto Live settings before continuing.',
    );
    // A failed automatic action says so.
    fixture.sendLive.mockResolvedValueOnce(false);
    await deliver(
      'ai-scripture-suggestion',
      suggestion({ id: 'y', confidence: 0.95, timestamp: START, verse: { ...suggestion().verse, verse: 17 } }),
    );
    expect(consoleStore.getState().toast).toBe('John 3:17 could not be auto-sent live. Use Stage to retry.');
  });

  it('a loose quote is listed for review only; "Do not suggest again" hides it and keeps the verse away', async () => {
    installFakeBackend({ ai_status: listening, audio_devices: [] });
    const fixture = renderSection();
    await act(flush);
    const loose = suggestion({
      id: 'q',
      detection: 'quote',
      quoteSupport: 'loose',
      confidence: 0.95,
      passageStart: 16,
      passageEnd: 18,
    });
    await deliver('ai-scripture-suggestion', loose);
    expect(fixture.stageVerse).not.toHaveBeenCalled();
    const card = screen.getByTestId('assistant-card');
    expect(within(card).getByText('John 3:16\u201318')).toBeTruthy();
    expect(within(card).getByText('Possible quotation')).toBeTruthy();
    expect(within(card).getByText('Review only')).toBeTruthy();
    expect(within(card).getByText('95%')).toBeTruthy();
    fireEvent.click(within(card).getByText('Do not suggest again'));
    expect(screen.queryByTestId('assistant-card')).toBeNull();
    expect(JSON.parse(window.localStorage.getItem(FEEDBACK_KEY) ?? '[]')[0]).toMatchObject({
      kind: 'suppress',
      book: 'John',
      chapter: 3,
      verse: 16,
    });
    await deliver(
      'ai-scripture-suggestion',
      suggestion({ id: 'again', verse: { ...suggestion().verse, version: 'WEB' } }),
    );
    expect(screen.queryByTestId('assistant-card')).toBeNull();
    expect(fixture.stageVerse).not.toHaveBeenCalled();
  });

  it('a voice command moves the console to its translation, shows its sentence and ends an operator session once', async () => {
    window.localStorage.setItem('pref_aiListeningMode', 'operator');
    installFakeBackend({ ai_status: listening, audio_devices: [], ai_stop: null });
    renderSection();
    await act(flush);
    await deliver('ai-scripture-command', {
      command: 'version',
      message: 'Voice command: Scripture translation changed to WEB.',
      version: 'WEB',
      reference: null,
      timestamp: START,
    });
    expect(consoleStore.getState().bibleVersion).toBe('WEB');
    expect(consoleStore.getState().toast).toBe('Voice command: Scripture translation changed to WEB.');
    expect(callsOf('ai_stop')).toHaveLength(1);
    await deliver('ai-scripture-command', {
      command: 'navigation',
      message: 'No adjacent verse is available in the selected translation.',
      version: null,
      reference: null,
      timestamp: START + 1,
    });
    expect(consoleStore.getState().bibleVersion).toBe('WEB');
    expect(consoleStore.getState().toast).toBe('No adjacent verse is available in the selected translation.');
    expect(callsOf('ai_stop')).toHaveLength(1);
  });

  it('a dropped connection shows its state and sentence while it lasts, then that it reconnected', async () => {
    installFakeBackend({ ai_status: listening, audio_devices: ['Room mic'] });
    renderSection();
    await act(flush);
    expect(badge()).toBe('Live');
    expect(screen.queryByTestId('assistant-connection')).toBeNull();
    const lost = 'Transcription connection lost; reconnecting (1/12)\u2026';
    await deliver('ai-scripture-status', { ...listening, state: 'connecting', message: lost });
    expect(badge()).toBe('Connecting\u2026');
    expect(screen.getByTestId('assistant-connection').textContent).toBe(lost);
    // Listening goes on: the operator can still stop it.
    expect(screen.getByTitle('Stop AI Scripture listening')).toBeTruthy();
    await deliver('ai-scripture-status', { ...listening, message: 'Transcription reconnected.' });
    expect(badge()).toBe('Live');
    expect(screen.getByTestId('assistant-connection').textContent).toBe('Transcription reconnected.');
  });

  it('a card stages and goes live through the console; a failed start shows its sentence', async () => {
    installFakeBackend({
      ai_status: STOPPED_STATUS,
      audio_devices: ['Room mic'],
      ai_start: fail('The gateway refused'),
    });
    window.localStorage.setItem('pref_programAudioDevice', 'Room mic');
    renderSection();
    await act(flush);
    await deliver('ai-scripture-suggestion', suggestion({ confidence: 0.5 }));
    const card = screen.getByTestId('assistant-card');
    fireEvent.click(within(card).getByText('Stage'));
    await act(flush);
    expect(callsOf('stage_verse').length + callsOf('stage_item').length).toBe(1);
    expect(within(card).getByText('Staged')).toBeTruthy();
    fireEvent.click(within(card).getByText('Go live'));
    await act(flush);
    expect(callsOf('take')).toHaveLength(1);
    expect(within(card).getByText('On air')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Start AI Scripture listening'));
    await act(flush);
    expect(consoleStore.getState().toast).toBe('AI Scripture could not start: The gateway refused');
    expect(badge()).toBe('Idle');
  });
});
