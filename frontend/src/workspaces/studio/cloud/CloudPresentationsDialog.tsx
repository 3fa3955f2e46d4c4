// The cloud presentations dialog: the organization's decks on the Quorvane Dashboard,
// each new, imported or changed since its import, to import, update or copy into the
// local library. The dialog makes the local deck and hands it to the workspace, which
// saves it; the dialog then records which cloud deck it became.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { CustomPresentation, PlatformSyncResult } from '../../../generated/contract';
import { invoke, messageOf, type PresentationSummary } from '../../../store/backend';
import { consoleStore } from '../../../store/consoleStore';
import { Button } from '../../../ui/components/Button';
import { Modal } from '../../../ui/dialogs/Modal';
import { useT } from '../../../ui/i18n/LocaleProvider';
import type { Translate } from '../../../ui/i18n/translate';
import { FailureLine } from '../dialogParts';
import {
  cloudDecksOf,
  dashboardUrl,
  localDeckOf,
  readLinks,
  writeLinks,
  type CloudAction,
  type CloudDeck,
  type CloudRefusal,
} from './cloudSyncState';
import './cloud.css';

function refusalText(t: Translate, name: string, refusal: CloudRefusal): string {
  switch (refusal.problem) {
    case 'absent':
      return t('studio.cloud.refused.absent', { name });
    case 'unreadable':
      return t('studio.cloud.refused.unreadable', { name, error: refusal.error });
    case 'too-deep':
      return t('studio.cloud.refused.deep', { name });
    case 'media-outside':
      return t('studio.cloud.refused.media', { name, path: refusal.path });
    default:
      return t('studio.cloud.refused.shape', { name });
  }
}

const STATUS_KEY = {
  new: 'studio.cloud.status.new',
  imported: 'studio.cloud.status.imported',
  changed: 'studio.cloud.status.changed',
} as const;

export function CloudPresentationsDialog({
  open,
  onClose,
  local,
  onSync,
}: {
  open: boolean;
  onClose(): void;
  /** The local library's summaries, to tell which linked decks still exist. */
  local: readonly PresentationSummary[];
  /** Saves a deck made from the Dashboard; null once saved, else the failure's sentence. */
  onSync(deck: CustomPresentation): Promise<string | null>;
}) {
  const t = useT();
  const apiUrl = dashboardUrl();
  const [result, setResult] = useState<PlatformSyncResult | null>(null);
  const [pulling, setPulling] = useState(false);
  const [pullError, setPullError] = useState<string | null>(null);
  const [links, setLinks] = useState(readLinks);
  const [working, setWorking] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  // One pull at a time, across closing and opening again: a running pull delivers its answer.
  const inFlight = useRef(false);

  const pull = async (forceFull: boolean) => {
    if (inFlight.current || !apiUrl) return;
    inFlight.current = true;
    setPulling(true);
    setPullError(null);
    setNotice(null);
    try {
      setResult(await invoke('platform_sync_pull', { apiUrl, forceFull }));
    } catch (error) {
      setResult(null);
      setPullError(messageOf(error));
    } finally {
      inFlight.current = false;
      setPulling(false);
    }
  };

  useEffect(() => {
    if (!open) return;
    setLinks(readLinks());
    setNotice(null);
    void pull(false);
    // Each opening pulls once; `pull` reads only refs and the packaged address.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const decks = useMemo(
    () => (result ? cloudDecksOf(result, links, new Set(local.map((deck) => deck.id))) : []),
    [result, links, local],
  );

  const run = async (deck: CloudDeck, action: CloudAction) => {
    if (working !== null || pulling) return;
    setNotice(null);
    const reading = localDeckOf(deck, action, consoleStore.getState().appDataDir);
    if (!reading.ok) {
      setNotice(refusalText(t, deck.name, reading));
      return;
    }
    setWorking(`${deck.cloudId}:${action}`);
    const failure = await onSync(reading.deck);
    setWorking(null);
    if (failure !== null) {
      setNotice(failure);
      return;
    }
    // A copy stands alone; import and update tie the local deck to this cloud deck.
    if (action === 'copy') return;
    const next = readLinks();
    next.set(deck.cloudId, { localId: reading.deck.id, revision: deck.revision });
    writeLinks(next);
    setLinks(next);
  };

  const busy = working !== null;
  const footer = (
    <>
      {apiUrl && (
        <>
          <Button
            variant="ghost"
            loading={pulling}
            disabled={busy}
            title={t('studio.cloud.refreshTitle')}
            onClick={() => void pull(false)}
          >
            {t('studio.cloud.refresh')}
          </Button>
          <Button
            variant="ghost"
            disabled={pulling || busy}
            title={t('studio.cloud.fullTitle')}
            onClick={() => void pull(true)}
          >
            {t('studio.cloud.full')}
          </Button>
        </>
      )}
      <Button variant="bare" disabled={busy} onClick={onClose}>
        {t('dialog.close')}
      </Button>
    </>
  );

  return (
    <Modal
      open={open}
      onClose={() => !busy && onClose()}
      title={t('studio.cloud.title')}
      maxWidth={720}
      footer={footer}
    >
      <div className="qv-studio-dialog" data-testid="cloud-dialog">
        {!apiUrl ? (
          <p role="status">{t('studio.cloud.noAddress')}</p>
        ) : pulling ? (
          <p role="status">{t('studio.cloud.pulling')}</p>
        ) : pullError !== null ? (
          <>
            <FailureLine text={pullError} />
            <p className="qv-lib-muted">{t('studio.cloud.failedHint')}</p>
          </>
        ) : result ? (
          <>
            <p className="qv-studio-dialog-source">
              <strong>{t('studio.cloud.organization', { name: result.organization.name })}</strong>
              <span className="qv-lib-muted">
                {t(decks.length === 1 ? 'studio.cloud.decksOne' : 'studio.cloud.decks', { count: decks.length })}
              </span>
            </p>
            {decks.length === 0 ? (
              <p role="status">{t('studio.cloud.empty')}</p>
            ) : (
              <ul className="qv-cloud-decks" data-testid="cloud-decks">
                {decks.map((deck) => (
                  <li key={deck.cloudId} className="qv-cloud-deck" data-testid={`cloud-deck-${deck.cloudId}`}>
                    <strong className="qv-cloud-deck-name">{deck.name}</strong>
                    <span className="qv-lib-muted">
                      {deck.content === undefined
                        ? t('studio.cloud.notFetched')
                        : deck.slideCount === null
                          ? t('studio.cloud.slidesUnknown')
                          : t(deck.slideCount === 1 ? 'studio.slides.one' : 'studio.slides.many', {
                              count: deck.slideCount,
                            })}
                    </span>
                    <span className={`qv-cloud-status is-${deck.status}`}>{t(STATUS_KEY[deck.status])}</span>
                    <span className="qv-lib-row">
                      {deck.content !== undefined &&
                        (deck.localId === null ? (['import', 'copy'] as const) : (['update', 'copy'] as const)).map(
                          (action) => (
                            <Button
                              key={action}
                              size="sm"
                              variant={action === 'copy' ? 'ghost' : 'primary'}
                              loading={working === `${deck.cloudId}:${action}`}
                              disabled={pulling || (busy && working !== `${deck.cloudId}:${action}`)}
                              aria-label={t(`studio.cloud.${action}Label`, { name: deck.name })}
                              title={t(`studio.cloud.${action}Label`, { name: deck.name })}
                              onClick={() => void run(deck, action)}
                            >
                              {t(`studio.cloud.${action}`)}
                            </Button>
                          ),
                        )}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </>
        ) : null}
        <FailureLine text={notice} />
      </div>
    </Modal>
  );
}
