// Interim text and the input level arrive many times a second while listening; with the list
// full, no card of the detected verses may render again for them, yet a new verse still shows.
import { act, render, screen } from '@testing-library/react';
import { beforeEach, expect, it, vi } from 'vitest';
import { bridge } from '../../bridge';
import type { AiScriptureStatus } from '../../generated/contract';
import { resetConsoleStore } from '../../store/consoleStore';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider } from '../recordings/ProgramAudioProvider';
import { AiScriptureProvider, STOPPED_STATUS } from './AiScriptureProvider';
import { AssistantSection } from './AssistantSection';
import { suggestion } from '../../test/assistant/suggestionFixture';

// A card works out its reference once per render and nothing else does: counting those
// calls counts card renders.
const cardRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('./assistantLogic', async (load) => {
  const real = await load<typeof import('./assistantLogic')>();
  return {
    ...real,
    passageReference: (...args: Parameters<typeof real.passageReference>) => {
      cardRenders.count += 1;
      return real.passageReference(...args);
    },
  };
});

const START = 1_800_000_000_000;
const listening: AiScriptureStatus = {
  ...STOPPED_STATUS,
  state: 'listening',
  audioDevice: 'Room mic',
  startedAt: START,
};
const FULL_LIST = 30;

async function deliver(event: string, payload: unknown) {
  await act(async () => {
    bridge.deliver(event, payload);
    await flush();
  });
}

const verse = (n: number) => suggestion({ id: `v${n}`, confidence: 0.5, verse: { ...suggestion().verse, verse: n } });
const segment = (id: string, text: string, isFinal: boolean) => ({
  id,
  text,
  isFinal,
  confidence: 1,
  timestamp: START,
});

beforeEach(() => {
  resetConsoleStore();
  window.localStorage.clear();
});

it('with 30 cards shown, interim, final and level events render no card again; a new verse still shows', async () => {
  installFakeBackend({ ai_status: listening, audio_devices: [] });
  render(
    <LocaleProvider>
      <ProgramAudioProvider>
        <AiScriptureProvider stageVerse={async () => true} sendLive={async () => true} now={() => START}>
          <AssistantSection />
        </AiScriptureProvider>
      </ProgramAudioProvider>
    </LocaleProvider>,
  );
  await act(flush);
  for (let n = 1; n <= FULL_LIST; n++) await deliver('ai-scripture-suggestion', verse(n));
  expect(screen.getAllByTestId('assistant-card')).toHaveLength(FULL_LIST);

  const events: Array<[string, unknown, () => void]> = [
    [
      'ai-scripture-transcript',
      segment('i1', 'for god so', false),
      () => expect(screen.getByTestId('assistant-transcript').textContent).toBe('for god so'),
    ],
    [
      'ai-scripture-transcript',
      segment('i2', 'for god so loved', false),
      () => expect(screen.getByTestId('assistant-transcript').textContent).toBe('for god so loved'),
    ],
    [
      'ai-scripture-audio-level',
      { level: 0.5 },
      () => expect(screen.getByTestId('assistant-meter').dataset.lit).toBe('12'),
    ],
    [
      'ai-scripture-transcript',
      segment('f1', 'for god so loved the world', true),
      () => expect(screen.getByTestId('assistant-transcript').textContent).toBe('for god so loved the world '),
    ],
  ];
  for (const [event, payload, shown] of events) {
    cardRenders.count = 0;
    await deliver(event, payload);
    shown();
    expect(cardRenders.count, `${event} ${JSON.stringify(payload)}`).toBe(0);
  }

  cardRenders.count = 0;
  await deliver('ai-scripture-suggestion', verse(31));
  const cards = screen.getAllByTestId('assistant-card');
  expect(cards).toHaveLength(FULL_LIST);
  expect(cards[0]?.getAttribute('aria-label')).toBe('John 3:31');
  // Only the new card renders: the others keep their suggestions and their callbacks.
  expect(cardRenders.count).toBe(1);
});
