import { describe, expect, it } from 'vitest';
import type { PresentationSettings, ScriptureSuggestion, TranscriptSegment } from '../../generated/contract';
import { DEFAULT_SETTINGS } from '../../store/settingsDefaults';
import {
  FEEDBACK_TTL_MS,
  RepeatGuard,
  TRANSCRIPT_LIMIT,
  actionKey,
  appendFinal,
  badgeState,
  connectionNotice,
  decideAutomatic,
  feedbackRecord,
  formatDuration,
  isSuppressed,
  mergeSuggestion,
  passageReference,
  readCounters,
  readFeedback,
  summarize,
  summaryOf,
  wordCount,
  freshCounters,
  addSample,
} from './assistantLogic';
import { suggestion } from '../../test/assistant/suggestionFixture';

const ALL_ON: PresentationSettings = {
  ...DEFAULT_SETTINGS,
  ai_scripture_auto_live: true,
  ai_scripture_auto_live_references: true,
  ai_scripture_auto_live_quotes: true,
  ai_scripture_auto_live_paraphrases: true,
  ai_scripture_auto_live_voice_commands: true,
};

describe('automatic stage and go-live decisions', () => {
  const cases: [string, Partial<ScriptureSuggestion>, PresentationSettings, 'live' | 'stage' | null][] = [
    ['a final reference at 0.89, Auto Live off, is staged', { confidence: 0.89 }, DEFAULT_SETTINGS, 'stage'],
    ['a reference at 0.95, Auto Live off, is staged, never sent live', { confidence: 0.95 }, DEFAULT_SETTINGS, 'stage'],
    ['an interim reference at 0.89 with Auto Live on is staged, not sent live', { confidence: 0.89 }, ALL_ON, 'stage'],
    ['a final reference at 0.90 with Auto Live on goes live', { confidence: 0.9 }, ALL_ON, 'live'],
    ['a reference at 0.88 is only listed', { confidence: 0.88 }, ALL_ON, null],
    ['a reference without a confidence is only listed', { confidence: null }, ALL_ON, null],
    [
      'a loose quote at 0.95 is only listed',
      { detection: 'quote', quoteSupport: 'loose', confidence: 0.95 },
      ALL_ON,
      null,
    ],
    [
      'an anchored quote at 0.92 goes live',
      { detection: 'quote', quoteSupport: 'anchored', confidence: 0.92 },
      ALL_ON,
      'live',
    ],
    [
      'an anchored quote at 0.92 is staged with quotations not chosen',
      { detection: 'quote', quoteSupport: 'anchored', confidence: 0.92 },
      { ...ALL_ON, ai_scripture_auto_live_quotes: false },
      'stage',
    ],
    [
      'a best theme match 6,000 ms after its transcript is neither staged nor sent live',
      { detection: 'paraphrase', rank: 1, confidence: 0.99, sourceTranscriptTimestamp: 1_000_000 - 6_000 },
      ALL_ON,
      null,
    ],
    [
      'a best theme match 3,000 ms after its transcript goes live',
      { detection: 'paraphrase', rank: 1, confidence: 0.5, sourceTranscriptTimestamp: 1_000_000 - 3_000 },
      ALL_ON,
      'live',
    ],
    [
      'a second-ranked theme match is only listed',
      { detection: 'paraphrase', rank: 2, confidence: 0.9, sourceTranscriptTimestamp: 1_000_000 - 100 },
      ALL_ON,
      null,
    ],
    ['a voice command goes live when chosen', { detection: 'command', confidence: 0.5 }, ALL_ON, 'live'],
    [
      'a strong reference is staged when its category is off',
      { confidence: 0.97 },
      { ...ALL_ON, ai_scripture_auto_live_references: false },
      'stage',
    ],
  ];
  it.each(cases)('%s', (_name, members, settings, expected) => {
    expect(decideAutomatic(suggestion(members), settings)).toBe(expected);
  });
});

describe('the repeat guard', () => {
  it('ignores the same verse 5 s later and acts on it 9 s later', () => {
    const guard = new RepeatGuard();
    const key = actionKey('live', suggestion());
    expect(guard.admit(key, 10_000)).toBe(true);
    expect(guard.admit(key, 15_000)).toBe(false);
    expect(guard.admit(key, 19_000)).toBe(true);
  });

  it('keeps staging and sending live, and two translations, apart', () => {
    const guard = new RepeatGuard();
    expect(guard.admit(actionKey('live', suggestion()), 0)).toBe(true);
    expect(guard.admit(actionKey('stage', suggestion()), 0)).toBe(true);
    const web = suggestion({ verse: { ...suggestion().verse, version: 'WEB' } });
    expect(guard.admit(actionKey('live', web), 0)).toBe(true);
    // A quotation and a citation of one verse are the same direct evidence.
    expect(guard.admit(actionKey('live', suggestion({ detection: 'quote' })), 0)).toBe(false);
  });
});

describe('feedback', () => {
  const now = 1_800_000_000_000;
  const john = suggestion();
  const record = (kind: 'suppress' | 'not_quote' | 'wrong', age: number) => ({
    ...feedbackRecord(kind, john, now - age),
  });

  it('"suppress" hides John 3:16 in every translation for 90 days, "not_quote" only its quotations', () => {
    const web = suggestion({ verse: { ...john.verse, version: 'WEB' } });
    const quote = suggestion({ detection: 'quote', quoteSupport: 'anchored' });
    const suppress = [record('suppress', 1_000)];
    expect(isSuppressed(suppress, john, now)).toBe(true);
    expect(isSuppressed(suppress, web, now)).toBe(true);
    expect(isSuppressed(suppress, suggestion({ verse: { ...john.verse, verse: 17 } }), now)).toBe(false);
    expect(isSuppressed([record('suppress', FEEDBACK_TTL_MS - 1)], john, now)).toBe(true);
    expect(isSuppressed([record('suppress', FEEDBACK_TTL_MS + 1)], john, now)).toBe(false);
    const notQuote = [record('not_quote', 1_000)];
    expect(isSuppressed(notQuote, quote, now)).toBe(true);
    expect(isSuppressed(notQuote, john, now)).toBe(false);
    expect(isSuppressed([record('wrong', 1_000)], john, now)).toBe(false);
  });

  it('reads only well-formed entries and treats an unreadable store as empty', () => {
    const good = feedbackRecord('suppress', john, now, () => 0.5);
    expect(good.id).toBe(`feedback-${now}-iiiiii`);
    const text = JSON.stringify([good, { book: 3 }, 'x', { ...good, chapter: '3' }]);
    expect(readFeedback(text)).toEqual([good]);
    expect(readFeedback('{not json')).toEqual([]);
    expect(readFeedback('{"book":"John"}')).toEqual([]);
  });
});

describe('merging suggestions', () => {
  it('a reference followed by a quote of the same verse makes one card with the reference data', () => {
    const reference = suggestion({ id: 'r', evidenceTypes: [] });
    const quote = suggestion({ id: 'q', detection: 'quote', confidence: 0.7, evidence: 'for god so loved' });
    const list = mergeSuggestion(mergeSuggestion([], reference), quote);
    expect(list).toHaveLength(1);
    expect(list[0]).toMatchObject({ id: 'r', detection: 'reference', evidenceTypes: ['reference', 'quote'] });
  });

  it('a quote followed by a reference keeps the reference, and other detections replace only their own kind', () => {
    const quote = suggestion({ id: 'q', detection: 'quote' });
    const reference = suggestion({ id: 'r' });
    const theme = suggestion({ id: 't', detection: 'paraphrase' });
    let list = mergeSuggestion(mergeSuggestion([], quote), reference);
    expect(list.map((s) => [s.id, s.evidenceTypes])).toEqual([['r', ['reference', 'quote']]]);
    list = mergeSuggestion(list, theme);
    list = mergeSuggestion(list, { ...theme, id: 't2' });
    expect(list.map((s) => s.id)).toEqual(['t2', 'r']);
  });

  it('keeps the newest 30', () => {
    let list: ScriptureSuggestion[] = [];
    for (let v = 1; v <= 31; v += 1)
      list = mergeSuggestion(list, suggestion({ id: `s${v}`, verse: { ...suggestion().verse, verse: v } }));
    expect(list).toHaveLength(30);
    expect(list[0]?.id).toBe('s31');
    expect(list.at(-1)?.id).toBe('s2');
  });
});

describe('performance counters', () => {
  it('percentiles of 10, 20, 30 and 40 give p50 20 and p95 40; no samples give count 0 and nulls', () => {
    expect(summarize([40, 10, 30, 20])).toEqual({ count: 4, averageMs: 25, p50Ms: 20, p95Ms: 40, maxMs: 40 });
    expect(summarize([])).toEqual({ count: 0, averageMs: null, p50Ms: null, p95Ms: null, maxMs: null });
  });

  it('keeps whole, finite, non-negative samples and the last 500', () => {
    const samples: number[] = [];
    for (const value of [-1, Number.NaN, Infinity, 2.6]) addSample(samples, value);
    expect(samples).toEqual([3]);
    for (let i = 0; i < 600; i += 1) addSample(samples, i);
    expect(samples).toHaveLength(500);
    expect(samples[0]).toBe(100);
  });

  it('reads stored counters member by member and anything unreadable as fresh', () => {
    expect(readCounters('nonsense')).toEqual(freshCounters());
    expect(readCounters('[1,2]')).toEqual(freshCounters());
    const read = readCounters(
      JSON.stringify({
        sessionStartedAt: 0,
        provider: 'other',
        mode: 'operator',
        staged: 'three',
        live: 2,
        suggestionsByDetection: { quote: 4 },
        detectionToStageMs: [5.4, -3, 'x', 7],
        asrUpdateToDetectionByDetection: { reference: [1] },
      }),
    );
    expect(read).toMatchObject({ sessionStartedAt: null, provider: null, mode: 'operator', staged: 0, live: 2 });
    expect(read.suggestionsByDetection).toEqual({ reference: 0, quote: 4, paraphrase: 0, command: 0 });
    expect(read.detectionToStageMs).toEqual([5, 7]);
    expect(summaryOf(read).asrUpdateToDetectionByDetection.reference.count).toBe(1);
  });
});

describe('transcript and display forms', () => {
  const segment = (n: number): TranscriptSegment => ({
    id: `t${n}`,
    text: ` word ${n} `,
    isFinal: true,
    confidence: 1,
    timestamp: n,
  });

  it('the 501st final segment evicts the first', () => {
    let transcript: TranscriptSegment[] = [];
    for (let n = 1; n <= TRANSCRIPT_LIMIT + 1; n += 1) transcript = appendFinal(transcript, segment(n));
    expect(transcript).toHaveLength(500);
    expect(transcript[0]?.id).toBe('t2');
    expect(wordCount(transcript.slice(0, 2))).toBe(4);
  });

  it.each([
    [3_700_000, '1:01:40'],
    [59_000, '00:59'],
    [3_599_999, '59:59'],
    [-5, '00:00'],
  ])('%i ms reads %s', (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [{ passageStart: 3, passageEnd: 5, verse: { ...suggestion().verse, verse: 3 } }, 'John 3:3\u20135'],
    [{ passageStart: 16, passageEnd: 16 }, 'John 3:16'],
    [{}, 'John 3:16'],
  ])('a passage reads as its reference', (members, text) => expect(passageReference(suggestion(members))).toBe(text));
});

describe('the connection as the section shows it', () => {
  it.each([
    [
      'starting',
      'connecting',
      'Connecting to transcription',
      'connecting',
      { kind: 'connecting', message: 'Connecting to transcription' },
    ],
    [
      'a lost connection',
      'connecting',
      'Transcription connection lost; reconnecting (1/12)\u2026',
      'connecting',
      { kind: 'connecting', message: 'Transcription connection lost; reconnecting (1/12)\u2026' },
    ],
    ['after a reconnection', 'listening', 'Transcription reconnected.', 'live', { kind: 'reconnected' }],
    ['listening', 'listening', 'Listening for Scripture\u2026', 'live', null],
    ['stopped', 'stopped', 'AI Scripture stopped.', 'idle', null],
  ] as const)('%s', (_name, state, message, badge, notice) => {
    expect(badgeState(state)).toBe(badge);
    expect(connectionNotice({ state, message })).toEqual(notice);
  });
});
