// Offers the plan of a session that did not end cleanly: Restore or Discard
// (Escape means Discard). Either removes the recovery record.
import { useState } from 'react';
import { messageOf } from '../store/backend';
import { consoleStore, useConsoleStore } from '../store/consoleStore';
import { itemLabel } from '../store/items';
import { clearRecoveryRecord } from '../store/persistence';
import { Button } from '../ui/components/Button';
import { Modal } from '../ui/dialogs/Modal';
import { useLocale } from '../ui/i18n/LocaleProvider';

export const RECOVERY_EXIT_MS = 180;

function clearRecord() {
  clearRecoveryRecord().catch((error) =>
    consoleStore.getState().setToast(`Failed to clear recovery: ${messageOf(error)}`),
  );
}

export function RecoveryDialog() {
  const { t, locale } = useLocale();
  const offer = useConsoleStore((state) => state.recoveryOffer);
  const [hiding, setHiding] = useState(false);
  if (!offer) return null;
  const finish = (restore: boolean) => {
    if (hiding) return;
    setHiding(true);
    setTimeout(() => {
      if (restore) {
        consoleStore.getState().openService(offer.activeServiceId, offer.scheduleEntries);
        consoleStore.getState().setToast(t('recoveryDialog.restored'));
      }
      consoleStore.getState().setRecoveryOffer(null);
      setHiding(false);
      clearRecord();
    }, RECOVERY_EXIT_MS);
  };
  const count = offer.scheduleEntries.length;
  const items = t(count === 1 ? 'shell.item' : 'shell.items', { count });
  const time = new Date(offer.lastUpdate).toLocaleString(locale);
  return (
    <Modal
      open={!hiding}
      onClose={() => finish(false)}
      title={t('recovery.title')}
      footer={
        <>
          <Button variant="ghost" onClick={() => finish(false)}>
            {t('recovery.discard')}
          </Button>
          <Button variant="primary" onClick={() => finish(true)}>
            {t('recovery.restore')}
          </Button>
        </>
      }
    >
      <p className="qv-recovery-count">{t('recoveryDialog.count', { items, time })}</p>
      <h3 className="control-label qv-recovery-caption">{t('recovery.preview')}</h3>
      <ol className="qv-recovery-list">
        {offer.scheduleEntries.map((entry, index) => (
          <li key={entry.id ?? index}>
            <span className="qv-plan-index">{index + 1}</span>
            <span className="qv-plan-label">{itemLabel(entry.item)}</span>
            <span className="qv-plan-kind">{entry.item?.type}</span>
          </li>
        ))}
      </ol>
    </Modal>
  );
}
