// The review of an imported prayer guide before its daily decks are made. The decks
// are built once when the guide arrives, so "Create" after a failed save writes the
// same decks again under the same ids instead of new copies.
import { useMemo, useRef, useState } from 'react';
import type { CustomPresentation, PrayerGuide } from '../../generated/contract';
import { Button } from '../../ui/components/Button';
import { Modal } from '../../ui/dialogs/Modal';
import { FailureLine, ReviewWarnings } from './dialogParts';
import { useT } from '../../ui/i18n/LocaleProvider';
import { prayerDecksOf, prayerGuideCounts, savePrayerDecks, verifiedPrayers } from './prayerDecks';

export const PRAYER_FILE_FILTER = { name: 'Word Document', extensions: ['docx'] };

export function PrayerImportDialog({
  guide,
  onClose,
  onCreated,
}: {
  guide: PrayerGuide;
  onClose(): void;
  /** Every deck is stored; the dialog is done. */
  onCreated(decks: CustomPresentation[]): Promise<void>;
}) {
  const t = useT();
  const decks = useMemo(() => prayerDecksOf(guide), [guide]);
  const saved = useRef(new Set<string>());
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const counts = prayerGuideCounts(guide);

  const create = async () => {
    if (saving) return;
    setSaving(true);
    setError(null);
    const failure = await savePrayerDecks(decks, saved.current);
    if (failure !== null) {
      setSaving(false);
      setError(t('studio.prayer.saveFailed', { error: failure }));
      return;
    }
    await onCreated(decks);
    setSaving(false);
  };

  return (
    <Modal
      open
      onClose={() => !saving && onClose()}
      title={t('studio.prayer.title')}
      maxWidth={720}
      footer={
        <>
          <Button variant="bare" onClick={onClose} disabled={saving}>
            {t('dialog.cancel')}
          </Button>
          <Button onClick={() => void create()} loading={saving} data-testid="prayer-create">
            {t(counts.days === 1 ? 'studio.prayer.createOne' : 'studio.prayer.create', { count: counts.days })}
          </Button>
        </>
      }
    >
      <div className="qv-studio-dialog" data-testid="prayer-dialog">
        <p className="qv-studio-dialog-source">
          <strong>{guide.sourceName}</strong>
          <span className="qv-lib-muted">
            {t(counts.days === 1 ? 'studio.prayer.daysOne' : 'studio.prayer.days', { count: counts.days })}
          </span>
          <span className="qv-lib-muted">
            {t(counts.prayers === 1 ? 'studio.prayer.prayersOne' : 'studio.prayer.prayers', { count: counts.prayers })}
          </span>
        </p>
        <p>{t('studio.prayer.explain')}</p>
        <ReviewWarnings heading={t('studio.prayer.review')} warnings={guide.warnings} />
        <ul className="qv-studio-days">
          {guide.days.map((day, index) => (
            <li key={index} className="qv-studio-day">
              <strong>{day.title}</strong>
              <span className="qv-lib-muted">
                {t(day.prayers.length === 1 ? 'studio.prayer.dayCountsOne' : 'studio.prayer.dayCounts', {
                  count: day.prayers.length,
                  slides: 2 * day.prayers.length + 1,
                })}
              </span>
              <span className="qv-lib-muted">
                {t('studio.prayer.verified', { verified: verifiedPrayers(day), count: day.prayers.length })}
              </span>
              <span className="qv-studio-chips">
                {day.prayers.map((prayer, at) => (
                  <span
                    key={at}
                    className={`qv-studio-chip${prayer.verses.length > 0 ? ' is-verified' : ''}`}
                    title={prayer.text}
                    tabIndex={0}
                    aria-label={`${prayer.number}: ${prayer.text}`}
                  >
                    {prayer.number}
                  </span>
                ))}
              </span>
            </li>
          ))}
        </ul>
        <p className="qv-lib-muted">{t('studio.prayer.note')}</p>
        <FailureLine text={error} />
      </div>
    </Modal>
  );
}
