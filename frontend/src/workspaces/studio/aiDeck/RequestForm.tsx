// The AI deck request: topic, a saved session's transcript as notes, the notes, the
// audience, kind, length and Bible of the deck, and the two choices of what it holds.
import type { AiScriptureSessionSummary } from '../../../generated/contract';
import { Button } from '../../../ui/components/Button';
import { useLocale, useT } from '../../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../../ui/i18n/en';
import {
  AUDIENCE_MAX,
  NOTES_MAX,
  PRESENTATION_TYPES,
  SLIDES_MAX,
  SLIDES_MIN,
  TOPIC_MAX,
  type PresentationType,
} from '../aiDeckDraft';
import type { RequestForm as Request, TranscriptNotes } from './aiDeckHooks';

const TYPE_KEYS: Record<PresentationType, TranslationKey> = {
  Sermon: 'studio.ai.type.sermon',
  'Bible study': 'studio.ai.type.study',
  Teaching: 'studio.ai.type.teaching',
  Announcement: 'studio.ai.type.announcement',
  Event: 'studio.ai.type.event',
};

type FlagMember = 'includeSpeakerNotes' | 'highlightKeyPoints';

/** The request's yes-or-no choices: the member each sets and its label. */
const FLAGS: ReadonlyArray<[FlagMember, TranslationKey]> = [
  ['includeSpeakerNotes', 'studio.ai.speakerNotes'],
  ['highlightKeyPoints', 'studio.ai.highlight'],
];

export function RequestForm({
  request,
  versions,
  sessions,
  transcript,
}: {
  request: Request;
  versions: readonly string[];
  sessions: readonly AiScriptureSessionSummary[];
  transcript: TranscriptNotes;
}) {
  const t = useT();
  const { form, edit } = request;
  const { note } = transcript;
  return (
    <div className="qv-studio-form">
      <label className="qv-studio-field">
        <span>{t('studio.ai.topic')}</span>
        <input
          className="qv-input"
          data-step-focus
          value={form.topic}
          maxLength={TOPIC_MAX}
          placeholder={t('studio.ai.topicPlaceholder')}
          onChange={(event) => edit({ topic: event.target.value })}
        />
      </label>
      {sessions.length > 0 && <TranscriptPicker sessions={sessions} transcript={transcript} />}
      {note && (
        <p
          className={note.tone === 'error' ? 'qv-studio-error' : 'qv-lib-muted'}
          role={note.tone === 'error' ? 'alert' : 'status'}
        >
          {note.text}
        </p>
      )}
      <label className="qv-studio-field">
        <span>
          {t('studio.ai.notes')}
          <span className="qv-lib-muted">{t('studio.ai.optional')}</span>
        </span>
        <textarea
          className="qv-input"
          rows={5}
          value={form.notes}
          maxLength={NOTES_MAX}
          placeholder={t('studio.ai.notesPlaceholder')}
          onChange={(event) => edit({ notes: event.target.value })}
        />
        <span className="qv-lib-muted">
          {t('studio.ai.notesCount', { count: form.notes.length.toLocaleString('en-US') })}
        </span>
      </label>
      <DeckShape request={request} versions={versions} />
      {FLAGS.map(([member, label]) => (
        <label key={member} className="qv-lib-row">
          <input
            type="checkbox"
            checked={form[member]}
            onChange={(event) => edit({ [member]: event.target.checked })}
          />
          {t(label)}
        </label>
      ))}
      <p className="qv-lib-muted">
        {t('studio.ai.privacy', {
          version: versions.includes(form.bibleVersion) ? form.bibleVersion : t('studio.ai.bible'),
        })}
      </p>
    </div>
  );
}

/** The saved listening sessions to take notes from; one still running is said to be. */
function TranscriptPicker({
  sessions,
  transcript,
}: {
  sessions: readonly AiScriptureSessionSummary[];
  transcript: TranscriptNotes;
}) {
  const t = useT();
  const { locale } = useLocale();
  const { sessionId } = transcript;
  const chosen = sessions.find((session) => session.id === sessionId);
  const sessionLabel = (session: AiScriptureSessionSummary) =>
    `${session.endedAt === null ? t('studio.ai.inProgress') : ''}${new Date(session.startedAt).toLocaleString(locale)}` +
    t('studio.ai.sessionCounts', { segments: session.transcriptSegments, suggestions: session.suggestions });
  return (
    <div className="qv-studio-field">
      <div className="qv-lib-row">
        <select
          className="qv-input"
          aria-label={t('studio.ai.chooseSession')}
          value={sessionId}
          onChange={(event) => transcript.choose(event.target.value)}
        >
          <option value="">{t('studio.ai.chooseSession')}</option>
          {sessions.map((session) => (
            <option key={session.id} value={session.id}>
              {sessionLabel(session)}
            </option>
          ))}
        </select>
        <Button variant="ghost" size="sm" disabled={!sessionId} onClick={() => void transcript.takeSnapshot()}>
          {t('studio.ai.useSnapshot')}
        </Button>
      </div>
      {chosen && chosen.endedAt === null && <p className="qv-lib-muted">{t('studio.ai.stillListening')}</p>}
    </div>
  );
}

/** The deck's audience, kind, number of slides and Bible, side by side. */
function DeckShape({ request, versions }: { request: Request; versions: readonly string[] }) {
  const t = useT();
  const { form, edit } = request;
  return (
    <div className="qv-studio-form-row">
      <label className="qv-studio-field">
        <span>{t('studio.ai.audience')}</span>
        <input
          className="qv-input"
          value={form.audience}
          maxLength={AUDIENCE_MAX}
          onChange={(event) => edit({ audience: event.target.value })}
        />
      </label>
      <label className="qv-studio-field">
        <span>{t('studio.ai.type')}</span>
        <select
          className="qv-input"
          value={form.presentationType}
          onChange={(event) => edit({ presentationType: event.target.value as PresentationType })}
        >
          {PRESENTATION_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(TYPE_KEYS[type])}
            </option>
          ))}
        </select>
      </label>
      <label className="qv-studio-field">
        <span>{t('studio.ai.slides')}</span>
        <input
          className="qv-input"
          type="number"
          min={SLIDES_MIN}
          max={SLIDES_MAX}
          value={request.slidesText}
          onChange={(event) => request.typeSlides(event.target.value)}
          onBlur={request.settleSlides}
        />
      </label>
      <label className="qv-studio-field">
        <span>{t('studio.ai.version')}</span>
        <select
          className="qv-input"
          value={form.bibleVersion}
          onChange={(event) => edit({ bibleVersion: event.target.value })}
        >
          {versions.map((version) => (
            <option key={version} value={version}>
              {version}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
