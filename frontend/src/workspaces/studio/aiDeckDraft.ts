// The AI deck dialog's rules: what its fields may hold, the request it sends, and how a
// saved listening session becomes notes. Pure functions; the dialog holds the state.
import type {
  AiPresentationRequest,
  AiScriptureSavedSession,
  AiScriptureSessionSummary,
} from '../../generated/contract';

export const TOPIC_MAX = 500;
export const NOTES_MAX = 23_000;
export const AUDIENCE_MAX = 150;
export const SLIDES_MIN = 3;
export const SLIDES_MAX = 20;
export const PRESENTATION_TYPES = ['Sermon', 'Bible study', 'Teaching', 'Announcement', 'Event'] as const;
export type PresentationType = (typeof PRESENTATION_TYPES)[number];

export interface AiDeckForm {
  topic: string;
  notes: string;
  audience: string;
  presentationType: PresentationType;
  slideCount: number;
  bibleVersion: string;
  includeSpeakerNotes: boolean;
  highlightKeyPoints: boolean;
}

export const blankForm = (bibleVersion: string): AiDeckForm => ({
  topic: '',
  notes: '',
  audience: 'General congregation',
  presentationType: 'Sermon',
  slideCount: 8,
  bibleVersion,
  includeSpeakerNotes: true,
  highlightKeyPoints: true,
});

/** A typed slide count kept within its bounds; anything unreadable gives the lower bound. */
export function clampSlides(value: number): number {
  if (!Number.isFinite(value)) return SLIDES_MIN;
  return Math.min(SLIDES_MAX, Math.max(SLIDES_MIN, Math.round(value)));
}

/** The console's version (KJV without one) when installed, else the first installed one. */
export function startingVersion(consoleVersion: string, installed: readonly string[]): string {
  const wanted = consoleVersion || 'KJV';
  if (installed.includes(wanted)) return wanted;
  return installed[0] ?? wanted;
}

export const canGenerate = (form: AiDeckForm, installed: readonly string[]): boolean =>
  form.topic.trim().length >= 3 && installed.length > 0;

export function deckRequest(form: AiDeckForm, jobId: string): AiPresentationRequest {
  return {
    jobId,
    topic: form.topic.trim(),
    notes: form.notes.trim(),
    audience: form.audience.trim(),
    presentationType: form.presentationType.toLowerCase(),
    slideCount: clampSlides(form.slideCount),
    bibleVersion: form.bibleVersion,
    includeSpeakerNotes: form.includeSpeakerNotes,
    highlightKeyPoints: form.highlightKeyPoints,
    // Empty asks the back end for its own default model.
    model: '',
  };
}

/** Sessions worth offering: those with something transcribed. */
export const transcriptSources = (sessions: readonly AiScriptureSessionSummary[]): AiScriptureSessionSummary[] =>
  sessions.filter((session) => session.transcriptSegments > 0);

export type SessionNotes = { kind: 'empty' } | { kind: 'notes'; text: string; trimmed: boolean };

/** The finalized speech of a session as notes, cut to what one generation accepts. */
export function sessionNotes(session: Pick<AiScriptureSavedSession, 'transcript'>): SessionNotes {
  const text = session.transcript
    .filter((segment) => segment.isFinal)
    .map((segment) => segment.text.trim())
    .filter((line) => line !== '')
    .join('\n');
  if (text === '') return { kind: 'empty' };
  if (text.length <= NOTES_MAX) return { kind: 'notes', text, trimmed: false };
  return { kind: 'notes', text: text.slice(0, NOTES_MAX), trimmed: true };
}
