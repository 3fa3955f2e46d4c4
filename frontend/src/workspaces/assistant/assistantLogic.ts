// The assistant client's decisions, kept free of React and of the clock so that
// they can be checked with a table of cases: which suggestions are kept, merged,
// staged or sent live, the operator's feedback, and the timing counters.
import type {
  AiScriptureStatus,
  PresentationSettings,
  ScriptureSuggestion,
  TranscriptSegment,
  Verse,
} from '../../generated/contract';
import { isRecord } from '../../lib/records';

export const TRANSCRIPT_LIMIT = 500;
export const SUGGESTION_LIMIT = 30;
export const SAMPLE_LIMIT = 500;
export const FEEDBACK_LIMIT = 500;
export const TRACKER_LIMIT = 500;
export const ACTED_LIMIT = 100;
export const FEEDBACK_TTL_MS = 90 * 86_400_000;
export const REPEAT_GUARD_MS = 8_000;
/** A theme match older than this after its transcript comes too late to go live. */
export const PARAPHRASE_LIVE_WINDOW_MS = 5_000;

export const PERFORMANCE_KEY = 'pref_aiScripturePerformanceV1';
export const FEEDBACK_KEY = 'quorvane.aiScriptureFeedback.v1';
export const MODE_KEY = 'pref_aiListeningMode';
export const FEEDBACK_EVENT = 'quorvane-scripture-feedback';

export type ListeningMode = 'service' | 'operator';
export type Detection = 'reference' | 'quote' | 'paraphrase' | 'command';
export const DETECTIONS: readonly Detection[] = ['reference', 'quote', 'paraphrase', 'command'];

const LISTENING = new Set(['connecting', 'running', 'listening']);
export const isListeningState = (state: string): boolean => LISTENING.has(state);

/** The back end's sentence after a transcription reconnection. */
export const RECONNECTED_MESSAGE = 'Transcription reconnected.';

/** The badge: a session that is (re)connecting hears nothing yet, so it is not "Live". */
export type BadgeState = 'live' | 'connecting' | 'idle';
export function badgeState(state: string): BadgeState {
  if (state === 'connecting') return 'connecting';
  return isListeningState(state) ? 'live' : 'idle';
}

/** What the section says of the connection: while it is (re)connecting, the back end's
 *  sentence (with its attempt count); after a reconnection, that it reconnected. Without
 *  it the operator cannot tell why suggestions stopped during a back-off of up to a minute. */
export type ConnectionNotice = { kind: 'connecting'; message: string } | { kind: 'reconnected' } | null;
export function connectionNotice(status: Pick<AiScriptureStatus, 'state' | 'message'>): ConnectionNotice {
  if (status.state === 'connecting') return { kind: 'connecting', message: status.message };
  if (status.state === 'listening' && status.message === RECONNECTED_MESSAGE) return { kind: 'reconnected' };
  return null;
}

// ---- transcript -------------------------------------------------------------------------------

export function appendFinal(transcript: readonly TranscriptSegment[], segment: TranscriptSegment): TranscriptSegment[] {
  const next =
    transcript.length >= TRANSCRIPT_LIMIT
      ? transcript.slice(transcript.length - TRANSCRIPT_LIMIT + 1)
      : [...transcript];
  next.push(segment);
  return next;
}

export function wordCount(transcript: readonly TranscriptSegment[]): number {
  let words = 0;
  for (const segment of transcript) {
    const text = segment.text.trim();
    if (text) words += text.split(/\s+/).length;
  }
  return words;
}

/** Two-digit minutes and seconds below an hour, unpadded hours from an hour. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${two(minutes)}:${two(seconds)}`;
}

// ---- references -------------------------------------------------------------------------------

export const shortReference = (verse: Pick<Verse, 'book' | 'chapter' | 'verse'>): string =>
  `${verse.book} ${verse.chapter}:${verse.verse}`;

/** The card's reference: the passage's first verse, and an en dash with the last when it ends later. */
export function passageReference(suggestion: ScriptureSuggestion): string {
  const start = suggestion.passageStart ?? suggestion.verse.verse;
  const end = suggestion.passageEnd ?? start;
  const head = `${suggestion.verse.book} ${suggestion.verse.chapter}:${start}`;
  return end > start ? `${head}\u2013${end}` : head;
}

const sameVerse = (a: Verse, b: Verse) => a.book === b.book && a.chapter === b.chapter && a.verse === b.verse;

export const confidencePercent = (confidence: number | null): number =>
  Math.round(Math.min(1, Math.max(0, Number.isFinite(confidence) ? (confidence as number) : 0)) * 100);

export const isLooseQuote = (s: ScriptureSuggestion): boolean => s.detection === 'quote' && s.quoteSupport === 'loose';

/** The kinds of evidence a card names, in order; the detection when the list is empty. */
export function evidenceKinds(s: ScriptureSuggestion): string[] {
  return s.evidenceTypes && s.evidenceTypes.length > 0 ? s.evidenceTypes : [s.detection];
}

// ---- merging ----------------------------------------------------------------------------------

const isDirect = (detection: string) => detection === 'reference' || detection === 'quote';

function directEvidence(types: readonly string[]): string[] {
  return (['reference', 'quote'] as const).filter((kind) => types.includes(kind));
}

/** Puts a new suggestion first: a citation and a quotation of one verse become one card. */
export function mergeSuggestion(list: readonly ScriptureSuggestion[], s: ScriptureSuggestion): ScriptureSuggestion[] {
  let merged: ScriptureSuggestion;
  let rest: ScriptureSuggestion[];
  if (isDirect(s.detection)) {
    const index = list.findIndex((o) => isDirect(o.detection) && sameVerse(o.verse, s.verse));
    if (index < 0) {
      merged = { ...s, evidenceTypes: directEvidence([...(s.evidenceTypes ?? []), s.detection]) };
      rest = [...list];
    } else {
      const listed = list[index] as ScriptureSuggestion;
      const base = listed.detection === 'reference' && s.detection === 'quote' ? listed : s;
      const union = [...(listed.evidenceTypes ?? [listed.detection]), ...(s.evidenceTypes ?? []), s.detection];
      merged = { ...base, evidenceTypes: directEvidence(union) };
      rest = list.filter((_, i) => i !== index);
    }
  } else {
    merged = s;
    rest = list.filter((o) => !(o.detection === s.detection && sameVerse(o.verse, s.verse)));
  }
  return [merged, ...rest].slice(0, SUGGESTION_LIMIT);
}

// ---- automatic actions ------------------------------------------------------------------------

type AutoSettings = Pick<
  PresentationSettings,
  | 'ai_scripture_auto_live'
  | 'ai_scripture_auto_live_references'
  | 'ai_scripture_auto_live_quotes'
  | 'ai_scripture_auto_live_paraphrases'
  | 'ai_scripture_auto_live_voice_commands'
>;

/** Strong enough to stage without the operator: a citation from 0.89, an anchored quotation from 0.90. */
export function isStrong(s: ScriptureSuggestion): boolean {
  const c = s.confidence;
  if (c === null || !Number.isFinite(c)) return false;
  if (s.detection === 'reference') return c >= 0.89;
  return s.detection === 'quote' && s.quoteSupport === 'anchored' && c >= 0.9;
}

/** Strong enough for the congregation: 90 % or more, as the settings page promises ("Final
 *  references at 90% confidence or above."). Spoken references found in interim text arrive at
 *  0.89 at most, so the staging threshold would let provisional words reach the screen. */
function strongForLive(s: ScriptureSuggestion): boolean {
  return isStrong(s) && (s.confidence as number) >= 0.9;
}

export type AutoAction = 'live' | 'stage' | null;

export function decideAutomatic(s: ScriptureSuggestion, settings: AutoSettings): AutoAction {
  if (settings.ai_scripture_auto_live && goesLive(s, settings)) return 'live';
  return isStrong(s) ? 'stage' : null;
}

function goesLive(s: ScriptureSuggestion, settings: AutoSettings): boolean {
  switch (s.detection) {
    case 'reference':
      return settings.ai_scripture_auto_live_references && strongForLive(s);
    case 'quote':
      return settings.ai_scripture_auto_live_quotes && strongForLive(s);
    case 'paraphrase': {
      if (!settings.ai_scripture_auto_live_paraphrases || s.rank !== 1) return false;
      if (s.sourceTranscriptTimestamp === undefined) return false;
      const delay = s.timestamp - s.sourceTranscriptTimestamp;
      return delay >= 0 && delay <= PARAPHRASE_LIVE_WINDOW_MS;
    }
    case 'command':
      return settings.ai_scripture_auto_live_voice_commands;
    default:
      return false;
  }
}

export function actionKey(action: 'live' | 'stage', s: ScriptureSuggestion): string {
  const kind = isDirect(s.detection) ? 'direct' : s.detection;
  const v = s.verse;
  return `${action}:${kind}:${[v.book, v.chapter, v.verse, v.version].join(':')}`;
}

/** Keeps the same automatic action on the same verse from repeating within 8 s. */
export class RepeatGuard {
  private readonly recent = new Map<string, number>();

  /** True when the action may run now (and remembers it); false while a repeat. */
  admit(key: string, at: number): boolean {
    for (const [k, time] of this.recent) if (time < at - REPEAT_GUARD_MS) this.recent.delete(k);
    if (this.recent.has(key)) return false;
    this.recent.set(key, at);
    return true;
  }

  clear(): void {
    this.recent.clear();
  }
}

/** A set that forgets its oldest member beyond a limit. */
export class BoundedSet {
  private readonly members = new Set<string>();
  constructor(private readonly limit: number) {}
  has(id: string): boolean {
    return this.members.has(id);
  }
  add(id: string): void {
    this.members.delete(id);
    this.members.add(id);
    while (this.members.size > this.limit) {
      const first = this.members.values().next().value;
      if (first === undefined) break;
      this.members.delete(first);
    }
  }
  clear(): void {
    this.members.clear();
  }
}

// ---- feedback ---------------------------------------------------------------------------------

export type FeedbackKind = 'correct' | 'wrong' | 'not_quote' | 'suppress';

export interface FeedbackRecord {
  id: string;
  kind: FeedbackKind;
  suggestionId: string;
  book: string;
  chapter: number;
  verse: number;
  version: string;
  detection: string;
  confidence: number | null;
  timestamp: number;
}

export function readFeedback(text: string | null | undefined): FeedbackRecord[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(
    (e): e is FeedbackRecord =>
      isRecord(e) &&
      typeof e.book === 'string' &&
      typeof e.chapter === 'number' &&
      typeof e.verse === 'number' &&
      typeof e.timestamp === 'number',
  );
}

export function feedbackRecord(
  kind: FeedbackKind,
  s: ScriptureSuggestion,
  now: number,
  random: () => number = Math.random,
): FeedbackRecord {
  const tail = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join('');
  return {
    id: `feedback-${now}-${tail}`,
    kind,
    suggestionId: s.id,
    book: s.verse.book,
    chapter: s.verse.chapter,
    verse: s.verse.verse,
    version: s.verse.version,
    detection: s.detection,
    confidence: s.confidence,
    timestamp: now,
  };
}

export const addFeedback = (list: readonly FeedbackRecord[], record: FeedbackRecord): FeedbackRecord[] =>
  [record, ...list].slice(0, FEEDBACK_LIMIT);

/** Whether the operator asked, within 90 days, not to be offered this verse (in any translation). */
export function isSuppressed(feedback: readonly FeedbackRecord[], s: ScriptureSuggestion, now: number): boolean {
  return feedback.some(
    (e) =>
      e.timestamp >= now - FEEDBACK_TTL_MS &&
      e.book === s.verse.book &&
      e.chapter === s.verse.chapter &&
      e.verse === s.verse.verse &&
      (e.kind === 'suppress' || (e.kind === 'not_quote' && s.detection === 'quote')),
  );
}

// ---- performance counters ---------------------------------------------------------------------

export const TIMING_LISTS = [
  'detectionToOperatorMs',
  'detectionToStageMs',
  'detectionToLiveMs',
  'liveCommandMs',
] as const;
export const COUNTS = [
  'finalTranscriptSegments',
  'interimTranscriptUpdates',
  'suggestions',
  'staged',
  'live',
  'autoStaged',
  'autoLive',
  'failedAutoStages',
  'failedAutoLive',
] as const;
type TimingList = (typeof TIMING_LISTS)[number];
type Count = (typeof COUNTS)[number];

export interface TimingSummary {
  count: number;
  averageMs: number | null;
  p50Ms: number | null;
  p95Ms: number | null;
  maxMs: number | null;
}

type Common = {
  sessionStartedAt: number | null;
  provider: 'deepgram' | 'assemblyai' | null;
  mode: ListeningMode | null;
} & Record<Count, number>;

export type PerformanceCounters = Common & {
  suggestionsByDetection: Record<Detection, number>;
  asrUpdateToDetectionMs: number[];
  asrUpdateToDetectionByDetection: Record<Detection, number[]>;
  lastUpdatedAt: number | null;
} & Record<TimingList, number[]>;

export type PerformanceSummary = Common & {
  suggestionsByDetection: Record<Detection, number>;
  asrUpdateToDetectionMs: TimingSummary;
  asrUpdateToDetectionByDetection: Record<Detection, TimingSummary>;
  lastUpdatedAt: number | null;
} & Record<TimingList, TimingSummary>;

const perDetection = <T>(make: () => T): Record<Detection, T> => ({
  reference: make(),
  quote: make(),
  paraphrase: make(),
  command: make(),
});

export function freshCounters(
  sessionStartedAt: number | null = null,
  mode: ListeningMode | null = null,
): PerformanceCounters {
  // Keys in the stored order.
  return {
    sessionStartedAt,
    provider: null,
    mode,
    finalTranscriptSegments: 0,
    interimTranscriptUpdates: 0,
    suggestions: 0,
    suggestionsByDetection: perDetection(() => 0),
    staged: 0,
    live: 0,
    autoStaged: 0,
    autoLive: 0,
    failedAutoStages: 0,
    failedAutoLive: 0,
    asrUpdateToDetectionMs: [],
    asrUpdateToDetectionByDetection: perDetection<number[]>(() => []),
    detectionToOperatorMs: [],
    detectionToStageMs: [],
    detectionToLiveMs: [],
    liveCommandMs: [],
    lastUpdatedAt: null,
  };
}

/** Adds a whole-millisecond sample, newest last; a negative or non-finite one is left out. */
export function addSample(samples: number[], value: number): void {
  if (!Number.isFinite(value) || value < 0) return;
  samples.push(Math.round(value));
  if (samples.length > SAMPLE_LIMIT) samples.splice(0, samples.length - SAMPLE_LIMIT);
}

export function summarize(samples: readonly number[]): TimingSummary {
  const n = samples.length;
  if (n === 0) return { count: 0, averageMs: null, p50Ms: null, p95Ms: null, maxMs: null };
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(n - 1, Math.ceil(n * q) - 1)] as number;
  const sum = sorted.reduce((a, b) => a + b, 0);
  return { count: n, averageMs: Math.round(sum / n), p50Ms: at(0.5), p95Ms: at(0.95), maxMs: sorted[n - 1] as number };
}

export function summaryOf(c: PerformanceCounters): PerformanceSummary {
  return {
    sessionStartedAt: c.sessionStartedAt,
    provider: c.provider,
    mode: c.mode,
    finalTranscriptSegments: c.finalTranscriptSegments,
    interimTranscriptUpdates: c.interimTranscriptUpdates,
    suggestions: c.suggestions,
    suggestionsByDetection: { ...c.suggestionsByDetection },
    staged: c.staged,
    live: c.live,
    autoStaged: c.autoStaged,
    autoLive: c.autoLive,
    failedAutoStages: c.failedAutoStages,
    failedAutoLive: c.failedAutoLive,
    asrUpdateToDetectionMs: summarize(c.asrUpdateToDetectionMs),
    asrUpdateToDetectionByDetection: perDetectionMap(c.asrUpdateToDetectionByDetection, summarize),
    detectionToOperatorMs: summarize(c.detectionToOperatorMs),
    detectionToStageMs: summarize(c.detectionToStageMs),
    detectionToLiveMs: summarize(c.detectionToLiveMs),
    liveCommandMs: summarize(c.liveCommandMs),
    lastUpdatedAt: c.lastUpdatedAt,
  };
}

function perDetectionMap<A, B>(from: Record<Detection, A>, map: (a: A) => B): Record<Detection, B> {
  return {
    reference: map(from.reference),
    quote: map(from.quote),
    paraphrase: map(from.paraphrase),
    command: map(from.command),
  };
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const stamp = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : null);
function samplesOf(value: unknown): number[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((v): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0)
    .slice(-SAMPLE_LIMIT)
    .map(Math.round);
}

/** Reads stored counters; anything unreadable gives fresh ones, each member is checked alone. */
export function readCounters(text: string | null | undefined): PerformanceCounters {
  let parsed: unknown;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = null;
  }
  const fresh = freshCounters();
  if (!isRecord(parsed)) return fresh;
  const byDetection = isRecord(parsed.suggestionsByDetection) ? parsed.suggestionsByDetection : {};
  const asrBy = isRecord(parsed.asrUpdateToDetectionByDetection) ? parsed.asrUpdateToDetectionByDetection : {};
  const read: PerformanceCounters = {
    ...fresh,
    sessionStartedAt: stamp(parsed.sessionStartedAt),
    provider: parsed.provider === 'deepgram' || parsed.provider === 'assemblyai' ? parsed.provider : null,
    mode: parsed.mode === 'service' || parsed.mode === 'operator' ? parsed.mode : null,
    suggestionsByDetection: perDetection(() => 0),
    asrUpdateToDetectionMs: samplesOf(parsed.asrUpdateToDetectionMs),
    asrUpdateToDetectionByDetection: perDetection<number[]>(() => []),
    lastUpdatedAt: stamp(parsed.lastUpdatedAt),
  };
  for (const key of COUNTS) read[key] = count(parsed[key]);
  for (const key of TIMING_LISTS) read[key] = samplesOf(parsed[key]);
  for (const d of DETECTIONS) {
    read.suggestionsByDetection[d] = count(byDetection[d]);
    read.asrUpdateToDetectionByDetection[d] = samplesOf(asrBy[d]);
  }
  return read;
}

export const asDetection = (detection: string): Detection | null =>
  (DETECTIONS as readonly string[]).includes(detection) ? (detection as Detection) : null;
