// "AI draft": a request form (with saved sermon transcripts as notes), the running
// generation that can be cancelled, the checked plan's preview, and the editable deck
// made from it. A generation is never left running behind a closed dialog.
import { useEffect, useMemo, useRef, useState } from 'react';
import type {
  AiDeckPlan,
  AiPlannedSlide,
  AiScriptureSessionSummary,
  CustomPresentation,
} from '../../generated/contract';
import { deck_plan_to_presentation, scripture_label } from '../../slides/deckPlan';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { FailureLine, ReviewWarnings } from './dialogParts';
import {
  AUDIENCE_MAX,
  NOTES_MAX,
  PRESENTATION_TYPES,
  SLIDES_MAX,
  SLIDES_MIN,
  TOPIC_MAX,
  blankForm,
  canGenerate,
  clampSlides,
  deckRequest,
  sessionNotes,
  startingVersion,
  transcriptSources,
  type AiDeckForm,
  type PresentationType,
} from './aiDeckDraft';

const SESSION_REFRESH_MS = 3000;

const TYPE_KEYS: Record<PresentationType, TranslationKey> = {
  Sermon: 'studio.ai.type.sermon',
  'Bible study': 'studio.ai.type.study',
  Teaching: 'studio.ai.type.teaching',
  Announcement: 'studio.ai.type.announcement',
  Event: 'studio.ai.type.event',
};

type Note = { tone: 'info' | 'error'; text: string };

export function AiDeckDialog({
  open,
  onClose,
  onCreated,
}: {
  open: boolean;
  onClose(): void;
  /** The new deck is stored; the workspace lists it and opens the editor. */
  onCreated(deck: CustomPresentation): Promise<void>;
}) {
  const t = useT();
  const { locale } = useLocale();
  const [form, setForm] = useState<AiDeckForm>(() => blankForm(consoleStore.getState().bibleVersion || 'KJV'));
  const [slidesText, setSlidesText] = useState(String(form.slideCount));
  const [versions, setVersions] = useState<string[]>([]);
  const [sessions, setSessions] = useState<AiScriptureSessionSummary[]>([]);
  const [sessionId, setSessionId] = useState('');
  const [initError, setInitError] = useState<string | null>(null);
  const [note, setNote] = useState<Note | null>(null);
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [plan, setPlan] = useState<AiDeckPlan | null>(null);
  const [creating, setCreating] = useState(false);
  const job = useRef<string | null>(null);
  // One deck per plan: a retried create stores the same deck again, not a second one.
  const deck = useMemo(
    () => (plan ? (deck_plan_to_presentation(plan) as unknown as CustomPresentation) : null),
    [plan],
  );

  // Each step's main control takes the focus: the button pressed a moment ago is gone, and
  // Escape and Tab work only from inside the dialog.
  const content = useRef<HTMLDivElement>(null);
  const step = generating ? 'generating' : plan ? 'preview' : 'form';
  useEffect(() => {
    if (!open) return;
    content.current?.closest<HTMLElement>('[role=dialog]')?.querySelector<HTMLElement>('[data-step-focus]')?.focus();
  }, [open, step]);

  const edit = (change: Partial<AiDeckForm>) => setForm((known) => ({ ...known, ...change }));

  useEffect(() => {
    if (!open) return;
    let closed = false;
    setInitError(null);
    Promise.all([invoke('get_bible_versions'), invoke('ai_sessions_list')]).then(
      ([installed, saved]) => {
        if (closed) return;
        setVersions(installed);
        setSessions(transcriptSources(saved));
        edit({ bibleVersion: startingVersion(consoleStore.getState().bibleVersion, installed) });
      },
      (failure) => !closed && setInitError(t('studio.ai.initFailed', { error: messageOf(failure) })),
    );
    const refresh = window.setInterval(() => {
      invoke('ai_sessions_list').then(
        (saved) => !closed && setSessions(transcriptSources(saved)),
        // A missed refresh keeps the list it had; the next one tries again.
        () => {},
      );
    }, SESSION_REFRESH_MS);
    return () => {
      closed = true;
      window.clearInterval(refresh);
    };
    // `t` changes with the language only; the fetch belongs to the opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const cancelGeneration = () => {
    const jobId = job.current;
    job.current = null;
    setGenerating(false);
    if (jobId) void invoke('ai_cancel_presentation', { jobId }).catch(() => {});
  };

  // Leaving the workspace mid-generation cancels the job too.
  useEffect(
    () => () => {
      if (job.current) void invoke('ai_cancel_presentation', { jobId: job.current }).catch(() => {});
    },
    [],
  );

  const close = () => {
    if (creating) return;
    cancelGeneration();
    onClose();
  };

  const generate = async () => {
    if (!canGenerate(form, versions) || generating) return;
    const jobId = newUuid();
    job.current = jobId;
    setGenerating(true);
    setError(null);
    try {
      const answer = await invoke('ai_generate_presentation', { request: deckRequest(form, jobId) });
      if (job.current === jobId) setPlan(answer);
    } catch (failure) {
      if (job.current === jobId) setError(messageOf(failure));
    }
    if (job.current === jobId) {
      job.current = null;
      setGenerating(false);
    }
  };

  const takeSnapshot = async () => {
    if (!sessionId) return;
    setNote(null);
    try {
      const notes = sessionNotes(await invoke('ai_session_get', { id: sessionId }));
      if (notes.kind === 'empty') {
        setNote({ tone: 'error', text: t('studio.ai.transcriptEmpty') });
        return;
      }
      edit({ notes: notes.text });
      if (notes.trimmed) setNote({ tone: 'info', text: t('studio.ai.transcriptTrimmed') });
    } catch (failure) {
      setNote({ tone: 'error', text: t('studio.ai.transcriptFailed', { error: messageOf(failure) }) });
    }
  };

  const create = async () => {
    if (!deck || creating) return;
    setCreating(true);
    setError(null);
    try {
      await invoke('save_studio_presentation', { presentation: deck });
    } catch (failure) {
      setCreating(false);
      setError(t('studio.ai.createFailed', { error: messageOf(failure) }));
      return;
    }
    await onCreated(deck);
    setCreating(false);
    setPlan(null);
    edit({ topic: '', notes: '' });
    onClose();
  };

  const chosen = sessions.find((session) => session.id === sessionId);
  const sessionLabel = (session: AiScriptureSessionSummary) =>
    `${session.endedAt === null ? t('studio.ai.inProgress') : ''}${new Date(session.startedAt).toLocaleString(locale)}` +
    t('studio.ai.sessionCounts', { segments: session.transcriptSegments, suggestions: session.suggestions });

  const footer = generating ? (
    <Button variant="live-outline" onClick={cancelGeneration} data-step-focus data-testid="ai-cancel-generation">
      {t('studio.ai.cancelGeneration')}
    </Button>
  ) : plan ? (
    <>
      <Button variant="bare" onClick={() => setPlan(null)} disabled={creating}>
        {t('studio.ai.editRequest')}
      </Button>
      <Button onClick={() => void create()} loading={creating} data-step-focus data-testid="ai-create-deck">
        {t('studio.ai.create')}
      </Button>
    </>
  ) : (
    <>
      <Button variant="bare" onClick={close}>
        {t('dialog.cancel')}
      </Button>
      <Button onClick={() => void generate()} disabled={!canGenerate(form, versions)} data-testid="ai-generate">
        {t('studio.ai.generate')}
      </Button>
    </>
  );

  return (
    <Modal open={open} onClose={close} title={t('studio.ai.title')} maxWidth={760} footer={footer}>
      <div className="qv-studio-dialog" ref={content} data-testid="ai-dialog">
        <FailureLine text={initError} />
        {generating ? (
          <div className="qv-studio-generating" role="status">
            <strong>{t('studio.ai.generating')}</strong>
            <p className="qv-lib-muted">{t('studio.ai.generatingHint')}</p>
          </div>
        ) : plan ? (
          <PlanPreview plan={plan} />
        ) : (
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
            {sessions.length > 0 && (
              <div className="qv-studio-field">
                <div className="qv-lib-row">
                  <select
                    className="qv-input"
                    aria-label={t('studio.ai.chooseSession')}
                    value={sessionId}
                    onChange={(event) => {
                      setSessionId(event.target.value);
                      setNote(null);
                    }}
                  >
                    <option value="">{t('studio.ai.chooseSession')}</option>
                    {sessions.map((session) => (
                      <option key={session.id} value={session.id}>
                        {sessionLabel(session)}
                      </option>
                    ))}
                  </select>
                  <Button variant="ghost" size="sm" disabled={!sessionId} onClick={() => void takeSnapshot()}>
                    {t('studio.ai.useSnapshot')}
                  </Button>
                </div>
                {chosen && chosen.endedAt === null && <p className="qv-lib-muted">{t('studio.ai.stillListening')}</p>}
              </div>
            )}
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
                  value={slidesText}
                  onChange={(event) => {
                    setSlidesText(event.target.value);
                    edit({ slideCount: clampSlides(Number(event.target.value)) });
                  }}
                  onBlur={() => setSlidesText(String(form.slideCount))}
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
            <label className="qv-lib-row">
              <input
                type="checkbox"
                checked={form.includeSpeakerNotes}
                onChange={(event) => edit({ includeSpeakerNotes: event.target.checked })}
              />
              {t('studio.ai.speakerNotes')}
            </label>
            <label className="qv-lib-row">
              <input
                type="checkbox"
                checked={form.highlightKeyPoints}
                onChange={(event) => edit({ highlightKeyPoints: event.target.checked })}
              />
              {t('studio.ai.highlight')}
            </label>
            <p className="qv-lib-muted">
              {t('studio.ai.privacy', {
                version: versions.includes(form.bibleVersion) ? form.bibleVersion : t('studio.ai.bible'),
              })}
            </p>
          </div>
        )}
        <FailureLine text={error} />
      </div>
    </Modal>
  );
}

const verifiedOf = (slide: AiPlannedSlide) => slide.scriptures.filter((scripture) => scripture.verses.length > 0);

function PlanPreview({ plan }: { plan: AiDeckPlan }) {
  const t = useT();
  return (
    <div className="qv-studio-preview" data-testid="ai-preview">
      <h3>{plan.title}</h3>
      <p className="qv-lib-muted">{t('studio.slides.many', { count: plan.slides.length })}</p>
      <p>{plan.objective}</p>
      <ReviewWarnings heading={t('studio.ai.warnings')} warnings={plan.warnings} />
      <ol className="qv-studio-plan">
        {plan.slides.map((slide, index) => {
          const verified = verifiedOf(slide);
          return (
            <li key={index} className="qv-studio-plan-slide">
              <span className="qv-lib-muted">
                {index + 1}. {slide.kind}
                {verified.length > 0 && <span aria-label={t('studio.ai.verifiedMark')}> ✓</span>}
              </span>
              <strong>{slide.title || slide.quote}</strong>
              {slide.body && <p className="qv-studio-plan-body">{slide.body}</p>}
              {slide.bullets.length > 0 && (
                <ul>
                  {slide.bullets.slice(0, 3).map((bullet, at) => (
                    <li key={at}>{bullet}</li>
                  ))}
                </ul>
              )}
              {verified.length > 0 && (
                <span className="qv-lib-muted">
                  {t('studio.ai.verified')}
                  {verified.map(scripture_label).join(' · ')}
                </span>
              )}
            </li>
          );
        })}
      </ol>
      <p className="qv-lib-muted">{t('studio.ai.previewNote')}</p>
    </div>
  );
}
