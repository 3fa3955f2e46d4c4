// The on-device theme matching section of "AI Scripture": the status the back end
// publishes, the set-up with its progress, cancel and retry, the disk it uses, and
// removing the model after a confirmation. In a build that cannot verify the model
// files the section says so and offers no set-up; a build without a reranker says
// that its suggestions keep the search's own order.
import { useEffect, useRef, useState } from 'react';
import type { SemanticStatus } from '../../../generated/contract';
import { invoke, messageOf } from '../../../store/backend';
import { useShellEvent } from '../../../store/useShellEvent';
import { Button } from '../../../ui/components/Button';
import { ConfirmDialog } from '../../../ui/dialogs/Modal';
import { useT } from '../../../ui/i18n/LocaleProvider';
import { ProgressBar } from './ProgressBar';
import {
  diskUseText,
  initialStatus,
  messageTone,
  progressPercent,
  showsRemove,
  statusMessageKey,
  themeAction,
} from './themeLogic';

export interface ThemeMatchingSectionProps {
  /** Whether the live scripture assistant is connecting, running or listening. */
  assistantBusy?: boolean;
}

export function ThemeMatchingSection({ assistantBusy = false }: ThemeMatchingSectionProps) {
  const t = useT();
  const [status, setStatus] = useState<SemanticStatus>(() => initialStatus());
  const [removing, setRemoving] = useState(false);
  const [asking, setAsking] = useState(false);
  const [removeFailure, setRemoveFailure] = useState<string | null>(null);
  // Answers that arrive after the section closed are dropped.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    invoke('ai_semantic_status').then(
      (answer) => shown.current && setStatus(answer),
      (error) =>
        shown.current &&
        setStatus(initialStatus('error', t('settings.themeMatching.readFailed', { error: messageOf(error) }))),
    );
    return () => {
      shown.current = false;
    };
    // Asked once per opening; the language does not change the question.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useShellEvent('ai-semantic-status', (payload) => setStatus(payload as SemanticStatus));

  const take = (answer: SemanticStatus) => {
    if (shown.current) setStatus(answer);
  };
  const prepare = async () => {
    setRemoveFailure(null);
    try {
      take(await invoke('ai_prepare_semantic'));
    } catch (error) {
      if (shown.current)
        setStatus(initialStatus('error', t('settings.themeMatching.setupFailed', { error: messageOf(error) })));
    }
  };
  const cancel = async () => take(await invoke('ai_cancel_semantic'));
  const remove = async () => {
    setRemoving(true);
    setRemoveFailure(null);
    try {
      take(await invoke('ai_remove_semantic'));
    } catch (error) {
      if (shown.current) setRemoveFailure(t('settings.themeMatching.removeFailed', { error: messageOf(error) }));
    } finally {
      if (shown.current) setRemoving(false);
    }
  };

  const action = themeAction(status, assistantBusy);
  const percent = progressPercent(status);
  const key = statusMessageKey(status.message);
  const tone = messageTone(status.state);
  return (
    <div className="qv-bible-settings qv-theme-matching" data-testid="theme-matching-section">
      <div className="qv-theme-matching-head">
        <div className="qv-theme-matching-title">
          <h4>{t('settings.themeMatching.title')}</h4>
          <p
            className={`qv-theme-matching-status is-${tone}`}
            role={tone === 'error' ? 'alert' : 'status'}
            data-testid="theme-matching-status"
          >
            {key ? t(key) : status.message}
          </p>
        </div>
        {action.kind === 'cancel' && (
          <Button variant="ghost" size="md" onClick={() => void cancel()} data-testid="theme-matching-action">
            {t('settings.themeMatching.cancel')}
          </Button>
        )}
        {action.kind === 'prepare' && (
          <Button
            variant={action.label === 'ready' ? 'ghost' : 'primary'}
            size="md"
            icon={action.label === 'ready' ? 'check' : undefined}
            disabled={action.disabled}
            onClick={() => void prepare()}
            data-testid="theme-matching-action"
          >
            {t(`settings.themeMatching.${action.label}`)}
          </Button>
        )}
      </div>
      {percent !== null && (
        <ProgressBar percent={percent} label={t('settings.themeMatching.progress')} testId="theme-matching-progress" />
      )}
      {/* A build that cannot set theme matching up promises no download; it still
          shows what an earlier set-up left on disk, so that it can be removed. */}
      {status.available && <p className="qv-bible-settings-hint">{t('settings.themeMatching.desc')}</p>}
      {status.available && !status.reranks && (
        <p className="qv-bible-settings-hint" data-testid="theme-matching-no-reranker">
          {t('settings.themeMatching.noReranker')}
        </p>
      )}
      {(status.available || status.diskBytes > 0) && (
        <div className="qv-theme-matching-foot">
          <span className="qv-theme-matching-disk" data-testid="theme-matching-disk">
            {diskUseText(status.diskBytes)}
            {t('settings.themeMatching.storage')}
            {status.verified ? t('settings.themeMatching.verified') : ''}
          </span>
          {showsRemove(status) && (
            <Button
              variant="bare"
              size="sm"
              loading={removing}
              disabled={assistantBusy}
              onClick={() => setAsking(true)}
              data-testid="theme-matching-remove"
            >
              {removing ? t('settings.themeMatching.removing') : t('settings.themeMatching.remove')}
            </Button>
          )}
        </div>
      )}
      {removeFailure && (
        <p className="qv-bible-settings-error" role="alert" data-testid="theme-matching-remove-error">
          {removeFailure}
        </p>
      )}
      <ConfirmDialog
        open={asking}
        title={t('settings.themeMatching.removeTitle')}
        description={t('settings.themeMatching.removeConfirm')}
        confirmLabel={t('settings.themeMatching.remove')}
        confirmVariant="warning"
        onConfirm={remove}
        onClose={() => setAsking(false)}
      />
    </div>
  );
}
