// The AI deck dialog's state, one hook per concern: the request being written, what it
// chooses from (installed Bibles, saved listening sessions), a session taken as notes,
// and the job from request to stored deck.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { AiDeckPlan, AiScriptureSessionSummary, CustomPresentation } from '../../../generated/contract';
import { deckRecord } from '../../../editor/upgrade';
import { deck_plan_to_presentation } from '../../../slides/deckPlan';
import { invoke, messageOf } from '../../../store/backend';
import { consoleStore } from '../../../store/consoleStore';
import { newUuid } from '../../../store/items';
import { useT } from '../../../ui/i18n/LocaleProvider';
import {
  blankForm,
  canGenerate,
  clampSlides,
  deckRequest,
  sessionNotes,
  transcriptSources,
  type AiDeckForm,
} from '../aiDeckDraft';

const SESSION_REFRESH_MS = 3000;

export type EditForm = (change: Partial<AiDeckForm>) => void;

/** The request form's values; the slide count is typed freely and settles on leaving the field. */
export function useRequestForm() {
  const [form, setForm] = useState<AiDeckForm>(() => blankForm(consoleStore.getState().bibleVersion || 'KJV'));
  const [slidesText, setSlidesText] = useState(String(form.slideCount));
  const edit: EditForm = (change) => setForm((known) => ({ ...known, ...change }));
  return {
    form,
    edit,
    slidesText,
    typeSlides(text: string) {
      setSlidesText(text);
      edit({ slideCount: clampSlides(Number(text)) });
    },
    settleSlides: () => setSlidesText(String(form.slideCount)),
  };
}

export type RequestForm = ReturnType<typeof useRequestForm>;

/**
 * While the dialog is open: the installed Bibles (handed to `onInstalled` once read) and
 * the saved listening sessions, refreshed every few seconds.
 */
export function useAiDeckSources(open: boolean, onInstalled: (installed: string[]) => void) {
  const t = useT();
  const [versions, setVersions] = useState<string[]>([]);
  const [sessions, setSessions] = useState<AiScriptureSessionSummary[]>([]);
  const [initError, setInitError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    let closed = false;
    setInitError(null);
    Promise.all([invoke('get_bible_versions'), invoke('ai_sessions_list')]).then(
      ([installed, saved]) => {
        if (closed) return;
        setVersions(installed);
        setSessions(transcriptSources(saved));
        onInstalled(installed);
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
    // `t` changes with the language only and `onInstalled` writes the form through its
    // setter; the fetch belongs to the opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  return { versions, sessions, initError };
}

export type TranscriptNote = { tone: 'info' | 'error'; text: string };

/** The saved session chosen, and its transcript taken into the notes with a line saying how that went. */
export function useTranscriptNotes(edit: EditForm) {
  const t = useT();
  const [sessionId, setSessionId] = useState('');
  const [note, setNote] = useState<TranscriptNote | null>(null);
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
  return {
    sessionId,
    note,
    choose(id: string) {
      setSessionId(id);
      setNote(null);
    },
    takeSnapshot,
  };
}

export type TranscriptNotes = ReturnType<typeof useTranscriptNotes>;

const cancelJob = (jobId: string) => void invoke('ai_cancel_presentation', { jobId }).catch(() => {});

/**
 * A request's way to a stored deck: the running generation (cancelled by `cancel` and when
 * the workspace goes), the checked plan, and the deck made from it. `stored` runs once the
 * deck is saved and the workspace has it.
 */
export function useAiDeckJob(onCreated: (deck: CustomPresentation) => Promise<void>, stored: () => void) {
  const t = useT();
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [plan, setPlan] = useState<AiDeckPlan | null>(null);
  const [creating, setCreating] = useState(false);
  const job = useRef<string | null>(null);
  // One deck per plan: a retried create stores the same deck again, not a second one.
  const deck = useMemo(() => (plan ? deckRecord({ ...deck_plan_to_presentation(plan), masters: null }) : null), [plan]);

  // Leaving the workspace mid-generation cancels the job too.
  useEffect(
    () => () => {
      if (job.current) cancelJob(job.current);
    },
    [],
  );

  const cancel = () => {
    const jobId = job.current;
    job.current = null;
    setGenerating(false);
    if (jobId) cancelJob(jobId);
  };

  const generate = async (form: AiDeckForm, versions: readonly string[]) => {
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
    stored();
  };

  return { generating, plan, creating, error, cancel, generate, create, editRequest: () => setPlan(null) };
}
