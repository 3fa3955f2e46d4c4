// The slide assistant's dialog for one action: the current text, the preview the back
// end answers, and "Apply change", the only step that touches the deck. Only the answer
// to the latest request for the slide that is still shown counts; closing the dialog
// cancels a request still running.
import { useEffect, useRef, useState } from 'react';
import type { AiSlideEditResult } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { useEditorStore } from '../editorContext';
import { shownSlide, type EditorState } from '../editorStore';
import { applySlideAnswer, slideAiRequest, type SlideAiAction, type SlideAiTarget } from './slideAiApply';
import { content_plain_text, edited_slide_preview_text, slide_ai_context } from './slideAiText';
import './slideAi.css';

export const SLIDE_AI_LABELS: Record<SlideAiAction, TranslationKey> = {
  shorten: 'editor.ai.action.shorten',
  rewrite: 'editor.ai.action.rewrite',
  bullets: 'editor.ai.action.bullets',
  highlight: 'editor.ai.action.highlight',
  'speaker-notes': 'editor.ai.action.speakerNotes',
  'regenerate-slide': 'editor.ai.action.regenerateSlide',
};

/** The one selected text element of the shown slide, or null. */
export function selectedTextElement(state: EditorState) {
  if (state.selection.length !== 1) return null;
  const element = shownSlide(state)?.elements.find((candidate) => candidate.id === state.selection[0]);
  return element && element.kind === 'text' ? element : null;
}

interface Source {
  target: SlideAiTarget;
  content: string;
  context: string;
}

function readSource(state: EditorState): Source | null {
  const slide = shownSlide(state);
  if (!slide) return null;
  const element = selectedTextElement(state);
  const context = slide_ai_context(slide);
  return {
    target: { slideId: slide.id, elementId: element?.id ?? null },
    content: element ? content_plain_text(element.content) : context,
    context,
  };
}

export function SlideAiDialog({ action, onClose }: { action: SlideAiAction; onClose(): void }) {
  const t = useT();
  const store = useEditorStore();
  const [source] = useState(() => readSource(store.getState()));
  const [running, setRunning] = useState(false);
  const [answer, setAnswer] = useState<AiSlideEditResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const job = useRef<string | null>(null);

  // Each step's main button takes the focus: the one pressed a moment ago is gone, and
  // Escape and Tab work only from inside the dialog.
  const content = useRef<HTMLDivElement>(null);
  const step = running ? 'running' : answer ? 'answer' : 'start';
  useEffect(() => {
    content.current?.closest<HTMLElement>('[role=dialog]')?.querySelector<HTMLElement>('[data-step-focus]')?.focus();
  }, [step]);

  const cancelRequest = () => {
    const jobId = job.current;
    job.current = null;
    setRunning(false);
    if (jobId) void invoke('ai_cancel_presentation', { jobId }).catch(() => {});
  };

  // An editor closed under the dialog takes a running request down with it.
  useEffect(
    () => () => {
      const jobId = job.current;
      job.current = null;
      if (jobId) void invoke('ai_cancel_presentation', { jobId }).catch(() => {});
    },
    [],
  );

  const close = () => {
    cancelRequest();
    onClose();
  };

  const stillShown = () => shownSlide(store.getState())?.id === source?.target.slideId;

  const generate = async () => {
    if (!source) return;
    const jobId = newUuid();
    job.current = jobId;
    setRunning(true);
    setAnswer(null);
    setError(null);
    const request = slideAiRequest(
      jobId,
      action,
      source.content,
      source.context,
      store.getState().deck.name,
      consoleStore.getState().bibleVersion,
    );
    try {
      const result = await invoke('ai_edit_presentation_slide', { request });
      if (job.current === jobId && stillShown()) setAnswer(result);
    } catch (failure) {
      if (job.current === jobId && stillShown()) setError(messageOf(failure));
    }
    if (job.current === jobId) {
      job.current = null;
      setRunning(false);
    }
  };

  const apply = () => {
    if (!answer || !source) return;
    applySlideAnswer(store, source.target, action, answer.slide);
    onClose();
  };

  const current = source ? source.content.trim() || source.context.trim() : '';
  const previewText = answer
    ? action === 'speaker-notes'
      ? answer.slide.speakerNotes
      : edited_slide_preview_text(answer.slide)
    : '';

  const footer = running ? (
    <Button variant="live-outline" onClick={cancelRequest} data-step-focus>
      {t('editor.ai.cancelRequest')}
    </Button>
  ) : answer ? (
    <>
      <Button variant="ghost" onClick={() => void generate()}>
        {t('editor.ai.regenerate')}
      </Button>
      <Button onClick={apply} data-step-focus>
        {t('editor.ai.apply')}
      </Button>
    </>
  ) : (
    <>
      <Button variant="bare" onClick={close}>
        {t('dialog.cancel')}
      </Button>
      <Button onClick={() => void generate()} disabled={!source} data-step-focus>
        {t('editor.ai.generate')}
      </Button>
    </>
  );

  return (
    <Modal
      open
      onClose={close}
      title={t('editor.ai.title', { label: t(SLIDE_AI_LABELS[action]) })}
      maxWidth={640}
      footer={footer}
    >
      <div className="qv-slide-ai" ref={content} data-testid="slide-ai-dialog">
        <section>
          <h3>{t('editor.ai.current')}</h3>
          <p className="qv-slide-ai-text">{current || t('editor.ai.noText')}</p>
        </section>
        <section>
          <h3>{t('editor.ai.preview')}</h3>
          {running ? (
            <div role="status">
              <strong>{t('editor.ai.preparing')}</strong>
              <p className="qv-slide-ai-muted">{t('editor.ai.nothingChanged')}</p>
            </div>
          ) : answer ? (
            <>
              <p className="qv-slide-ai-text" data-testid="slide-ai-preview">
                {previewText}
              </p>
              {answer.warnings.length > 0 ? (
                <ul className="qv-slide-ai-warnings">
                  {answer.warnings.map((warning, index) => (
                    <li key={index}>{warning}</li>
                  ))}
                </ul>
              ) : null}
            </>
          ) : (
            <p className="qv-slide-ai-muted">{t('editor.ai.previewEmpty')}</p>
          )}
          {error ? (
            <p className="qv-slide-ai-error" role="alert">
              {error}
            </p>
          ) : null}
        </section>
        <p className="qv-slide-ai-muted">{t('editor.ai.note')}</p>
      </div>
    </Modal>
  );
}
