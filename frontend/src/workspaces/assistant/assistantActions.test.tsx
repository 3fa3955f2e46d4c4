// The section's buttons run the assistant's actions through the action table, and the
// actions do the work whatever their source.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { bridge, testTransport } from '../../bridge';
import type { AiScriptureStatus } from '../../generated/contract';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { callsOf, flush, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider } from '../recordings/ProgramAudioProvider';
import { AiScriptureProvider, STOPPED_STATUS } from './AiScriptureProvider';
import { AssistantSection } from './AssistantSection';
import { assistantActions, type AssistantActionName } from './assistantActions';
import { FEEDBACK_KEY, MODE_KEY } from './assistantLogic';
import { suggestion } from '../../test/assistant/suggestionFixture';

// The real records' door, watched: every button must go through it.
let ran: MockInstance<typeof assistantActions.run>;

const START = 1_800_000_000_000;
const listening: AiScriptureStatus = {
  ...STOPPED_STATUS,
  state: 'listening',
  audioDevice: 'Room mic',
  version: 'KJV',
  message: 'Listening',
  startedAt: START,
};

function renderSection() {
  render(
    <LocaleProvider>
      <ProgramAudioProvider>
        <AiScriptureProvider stageVerse={async () => true} sendLive={async () => true} now={() => START}>
          <AssistantSection />
        </AiScriptureProvider>
      </ProgramAudioProvider>
    </LocaleProvider>,
  );
}

async function deliver(event: string, payload: unknown) {
  await act(async () => {
    bridge.deliver(event, payload);
    await flush();
  });
}

const quote = suggestion({ id: 'q', detection: 'quote', confidence: 0.5 });
const other = suggestion({ id: 'o', confidence: 0.5, verse: { ...suggestion().verse, verse: 17 } });
const badge = () => screen.getByTestId('assistant-badge').textContent;
const feedback = () => JSON.parse(window.localStorage.getItem(FEEDBACK_KEY) ?? '[]') as Array<{ kind: string }>;

beforeEach(() => {
  resetConsoleStore();
  testTransport().sent.length = 0;
  window.localStorage.clear();
  ran = vi.spyOn(assistantActions, 'run');
});

describe('the section buttons', () => {
  it('run Start, Stop, Clear and each rating through the action table', async () => {
    window.localStorage.setItem('pref_programAudioDevice', 'Room mic');
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: ['Room mic'], ai_start: listening, ai_stop: null });
    renderSection();
    await act(flush);
    await deliver('ai-scripture-transcript', {
      id: 'a',
      text: 'in the beginning',
      isFinal: true,
      confidence: 1,
      timestamp: START,
    });
    await deliver('ai-scripture-suggestion', other);
    await deliver('ai-scripture-suggestion', quote);
    const clicks: Array<[string, () => HTMLElement, AssistantActionName, typeof quote | undefined]> = [
      ['Start', () => screen.getByTitle('Start AI Scripture listening'), 'assistantStart', undefined],
      ['Stop', () => screen.getByTitle('Stop AI Scripture listening'), 'assistantStop', undefined],
      [
        'Correct',
        () => within(screen.getByLabelText('John 3:16')).getByText('Correct verse'),
        'assistantRateCorrect',
        quote,
      ],
      ['Wrong', () => within(screen.getByLabelText('John 3:16')).getByText('Wrong verse'), 'assistantRateWrong', quote],
      [
        'Not a quote',
        () => within(screen.getByLabelText('John 3:16')).getByText('Not a quotation'),
        'assistantRateNotQuote',
        quote,
      ],
      [
        'Suppress',
        () => within(screen.getByLabelText('John 3:16')).getByText('Do not suggest again'),
        'assistantSuppress',
        quote,
      ],
      ['Clear', () => screen.getByLabelText('Clear transcript and detected Scripture'), 'assistantClear', undefined],
    ];
    for (const [name, button, action, target] of clicks) {
      ran.mockClear();
      fireEvent.click(button());
      await act(flush);
      expect(ran, name).toHaveBeenCalledOnce();
      const [called, source, rated] = (ran.mock.calls[0] ?? []) as unknown as [
        AssistantActionName?,
        string?,
        { id: string }?,
      ];
      expect([called, source, rated?.id], name).toEqual([action, 'button', target?.id]);
    }
    // What the clicks did, in order.
    expect(callsOf('ai_start')).toHaveLength(1);
    expect(callsOf('ai_stop')).toHaveLength(1);
    expect(feedback().map((record) => record.kind)).toEqual(['suppress', 'not_quote', 'wrong', 'correct']);
    expect(screen.queryAllByTestId('assistant-card')).toHaveLength(0);
    expect(screen.getByTestId('assistant-transcript').textContent).toBe(
      'Final transcript text will appear here as the preacher speaks.',
    );
  });

  it('marks a rating once the action has stored it; Do not suggest again hides only its card', async () => {
    installFakeBackend({ ai_status: listening, audio_devices: [] });
    renderSection();
    await act(flush);
    await deliver('ai-scripture-suggestion', other);
    await deliver('ai-scripture-suggestion', quote);
    const card = screen.getByLabelText('John 3:16');
    fireEvent.click(within(card).getByText('Wrong verse'));
    await act(flush);
    expect(within(card).getByText('Wrong verse').getAttribute('aria-pressed')).toBe('true');
    expect(within(card).getByText('Correct verse').getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(within(card).getByText('Do not suggest again'));
    await act(flush);
    expect(screen.getAllByTestId('assistant-card').map((shown) => shown.getAttribute('aria-label'))).toEqual([
      'John 3:17',
    ]);
  });
});

describe('the assistant actions from the keyboard', () => {
  it('Start without an input opens Settings and does not call ai_start', async () => {
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: ['Room mic'], ai_start: listening });
    renderSection();
    await act(flush);
    let started = true;
    await act(async () => {
      started = await assistantActions.run('assistantStart', 'key');
    });
    expect(started).toBe(false);
    expect(callsOf('ai_start')).toHaveLength(0);
    expect(consoleStore.getState().activeTab).toBe('settings');
    expect(consoleStore.getState().toast).toBe('Choose an AI Scripture microphone in Settings before listening.');
  });

  it('Start listens in service mode on the chosen input; Stop ends it; Clear empties the panes', async () => {
    window.localStorage.setItem('pref_programAudioDevice', 'Room mic');
    window.localStorage.setItem(MODE_KEY, 'operator');
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: ['Room mic'], ai_start: listening, ai_stop: null });
    renderSection();
    await act(flush);
    await act(async () => void expect(await assistantActions.run('assistantStart', 'key')).toBe(true));
    expect(callsOf('ai_start')[0]?.args).toEqual({ audioDevice: 'Room mic', version: 'KJV', mode: 'service' });
    expect(window.localStorage.getItem(MODE_KEY)).toBe('service');
    expect(badge()).toBe('Live');
    await deliver('ai-scripture-transcript', {
      id: 'a',
      text: 'turn to',
      isFinal: true,
      confidence: 1,
      timestamp: START,
    });
    await deliver('ai-scripture-suggestion', other);
    await act(async () => void expect(await assistantActions.run('assistantStop', 'key')).toBe(true));
    expect(callsOf('ai_stop')).toHaveLength(1);
    expect(badge()).toBe('Idle');
    // Stopping keeps what was heard; clearing empties it.
    expect(screen.getAllByTestId('assistant-card')).toHaveLength(1);
    await act(async () => void expect(await assistantActions.run('assistantClear', 'key')).toBe(true));
    expect(screen.queryAllByTestId('assistant-card')).toHaveLength(0);
    expect(screen.getByTestId('assistant-transcript').textContent).not.toContain('turn to');
  });

  it('a rating action stores its record for the suggestion it is given, and needs one', async () => {
    installFakeBackend({ ai_status: listening, audio_devices: [] });
    renderSection();
    await act(flush);
    expect(await assistantActions.run('assistantRateNotQuote', 'key')).toBe(false);
    expect(feedback()).toEqual([]);
    expect(await assistantActions.run('assistantRateNotQuote', 'key', quote)).toBe(true);
    expect(feedback()[0]).toMatchObject({ kind: 'not_quote', suggestionId: 'q', book: 'John', chapter: 3, verse: 16 });
  });

  it('without a mounted assistant every action answers false and calls nothing', async () => {
    installFakeBackend({ ai_status: STOPPED_STATUS, audio_devices: [] });
    renderSection();
    await act(flush);
    cleanup();
    const names: AssistantActionName[] = ['assistantStart', 'assistantStop', 'assistantClear'];
    for (const name of names) expect(await assistantActions.run(name, 'key'), name).toBe(false);
    expect(await assistantActions.run('assistantSuppress', 'key', quote)).toBe(false);
    expect(callsOf('ai_start').length + callsOf('ai_stop').length).toBe(0);
    expect(feedback()).toEqual([]);
    expect(consoleStore.getState().activeTab).not.toBe('settings');
  });
});
