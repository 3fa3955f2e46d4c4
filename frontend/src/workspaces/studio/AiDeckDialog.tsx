// "AI draft": a request form (with saved sermon transcripts as notes), the running
// generation that can be cancelled, the checked plan's preview, and the editable deck
// made from it. A generation is never left running behind a closed dialog.
import { useEffect, useRef } from 'react';
import type { CustomPresentation } from '../../generated/contract';
import { consoleStore } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { canGenerate, startingVersion } from './aiDeckDraft';
import { useAiDeckJob, useAiDeckSources, useRequestForm, useTranscriptNotes } from './aiDeck/aiDeckHooks';
import { PlanPreview } from './aiDeck/PlanPreview';
import { RequestForm } from './aiDeck/RequestForm';
import { FailureLine } from './dialogParts';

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
  const request = useRequestForm();
  const { form, edit } = request;
  const { versions, sessions, initError } = useAiDeckSources(open, (installed) =>
    edit({ bibleVersion: startingVersion(consoleStore.getState().bibleVersion, installed) }),
  );
  const transcript = useTranscriptNotes(edit);
  const job = useAiDeckJob(onCreated, () => {
    edit({ topic: '', notes: '' });
    onClose();
  });
  const { generating, plan, creating } = job;

  // Each step's main control takes the focus: the button pressed a moment ago is gone, and
  // Escape and Tab work only from inside the dialog.
  const content = useRef<HTMLDivElement>(null);
  const step = generating ? 'generating' : plan ? 'preview' : 'form';
  useEffect(() => {
    if (!open) return;
    content.current?.closest<HTMLElement>('[role=dialog]')?.querySelector<HTMLElement>('[data-step-focus]')?.focus();
  }, [open, step]);

  const close = () => {
    if (creating) return;
    job.cancel();
    onClose();
  };

  const footer = generating ? (
    <Button variant="live-outline" onClick={job.cancel} data-step-focus data-testid="ai-cancel-generation">
      {t('studio.ai.cancelGeneration')}
    </Button>
  ) : plan ? (
    <>
      <Button variant="bare" onClick={job.editRequest} disabled={creating}>
        {t('studio.ai.editRequest')}
      </Button>
      <Button onClick={() => void job.create()} loading={creating} data-step-focus data-testid="ai-create-deck">
        {t('studio.ai.create')}
      </Button>
    </>
  ) : (
    <>
      <Button variant="bare" onClick={close}>
        {t('dialog.cancel')}
      </Button>
      <Button
        onClick={() => void job.generate(form, versions)}
        disabled={!canGenerate(form, versions)}
        data-testid="ai-generate"
      >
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
          <RequestForm request={request} versions={versions} sessions={sessions} transcript={transcript} />
        )}
        <FailureLine text={job.error} />
      </div>
    </Modal>
  );
}
