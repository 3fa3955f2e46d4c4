// The selected deck of the presentation library: its doors (editor, plan, duplicate,
// delete), its preflight and its slides to stage, send live or plan.
import { memo, useMemo } from 'react';
import type { CustomPresentation } from '../../generated/contract';
import { runAction } from '../../shell/actions';
import { shortcutOf } from '../../shell/keyTable';
import { buildCustomSlideItem } from '../../slides/customSlideItem';
import { presentation_preflight } from '../../slides/preflight';
import { SlidePreview } from '../../views/audience/SlidePreview';
import type { PresentationSummary } from '../../store/backend';
import { setDragItem } from '../../store/drag';
import { Button, IconButton } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { ItemDoors } from '../itemDoors';
import type { Slides } from './DeckEntry';

/** The selected deck; a search keystroke leaves it alone. */
export const DeckDetails = memo(function DeckDetails({
  summary,
  deck,
  slides,
  loading,
  loadError,
  appDataDir,
  updated,
  doors,
  onClose,
  onEdit,
  duplicating,
  onDuplicate,
  onDelete,
}: {
  summary: PresentationSummary;
  deck: CustomPresentation | null;
  slides: Slides | undefined;
  loading: boolean;
  loadError: string | null;
  appDataDir: string | null;
  updated: string;
  doors: ItemDoors;
  onClose(): void;
  onEdit(): void;
  duplicating: boolean;
  onDuplicate(): void;
  onDelete(): void;
}) {
  const t = useT();
  const item = (index: number) => buildCustomSlideItem(summary, slides ?? [], index, deck?.theme ?? null);
  return (
    <div className="qv-studio-details-body" data-testid="studio-details">
      <div className="qv-lib-header">
        <div>
          <h2 className="qv-lib-title">{summary.name}</h2>
          <p className="qv-lib-muted">
            {t('studio.details.counts', {
              slides: t(summary.slide_count === 1 ? 'studio.slides.one' : 'studio.slides.many', {
                count: summary.slide_count,
              }),
              updated,
            })}
          </p>
        </div>
        <IconButton icon="close" label={t('studio.details.close')} onClick={onClose} />
      </div>
      <div className="qv-lib-row">
        <Button onClick={onEdit}>{t('studio.details.openEditor')}</Button>
        <Button
          variant="stage-outline"
          icon="calendar"
          data-testid="studio-add-deck"
          disabled={!slides || slides.length === 0}
          title={`${t('key.addToPlan')} (${shortcutOf('addToPlan')})`}
          onClick={() => void runAction('addToPlan', 'button', item(0))}
        >
          {t('studio.details.addDeck')}
        </Button>
        <Button variant="ghost" loading={duplicating} onClick={onDuplicate}>
          {t('studio.details.duplicate')}
        </Button>
      </div>
      <PreflightSummary slides={slides ?? []} />
      <h3>{t('studio.details.slides')}</h3>
      <p className="qv-lib-muted">{t('studio.details.hint')}</p>
      {loading ? (
        <p role="status">{t('studio.details.loading')}</p>
      ) : loadError ? (
        <p role="alert">{loadError}</p>
      ) : (
        <ol className="qv-studio-slides">
          {(slides ?? []).map((slide, index) => (
            <li
              key={slide.id || index}
              className="qv-studio-slide"
              draggable
              title={t('studio.dragHint')}
              onDragStart={(event) => setDragItem(event, item(index))}
            >
              <button
                type="button"
                className="qv-studio-slide-thumb"
                aria-label={`${t('studio.slide.stage')} ${index + 1}`}
                onClick={() => void doors.onStage(item(index))}
              >
                <SlidePreview
                  slide={slide}
                  theme={deck?.theme ?? null}
                  appDataDir={appDataDir}
                  width={160}
                  height={90}
                />
              </button>
              <div className="qv-lib-row">
                <span className="qv-lib-muted">{index + 1}</span>
                <Button
                  variant="stage-outline"
                  size="xs"
                  title={t('studio.slide.stage')}
                  onClick={() => void doors.onStage(item(index))}
                >
                  {t('studio.slide.stageShort')}
                </Button>
                <Button
                  variant="live-outline"
                  size="xs"
                  title={t('studio.slide.live')}
                  onClick={() => void doors.onLive(item(index))}
                >
                  {t('studio.slide.liveShort')}
                </Button>
                <IconButton
                  icon="calendar"
                  label={t('studio.slide.plan')}
                  onClick={() => void doors.onAddToSchedule(item(index))}
                />
              </div>
            </li>
          ))}
        </ol>
      )}
      <Button variant="live-outline" icon="trash" onClick={onDelete}>
        {t('studio.delete.confirm')}
      </Button>
    </div>
  );
});

function PreflightSummary({ slides }: { slides: Slides }) {
  const t = useT();
  const issues = useMemo(() => presentation_preflight({ slides }), [slides]);
  if (issues.length === 0) return <p className="qv-studio-preflight is-ready">{t('studio.preflight.ready')}</p>;
  return (
    <details className="qv-studio-preflight">
      <summary>
        {t(issues.length === 1 ? 'studio.preflight.one' : 'studio.preflight.many', { count: issues.length })}{' '}
        {t('studio.preflight.details')}
      </summary>
      <ul>
        {issues.slice(0, 5).map((issue, index) => (
          <li key={index} className={`is-${issue.severity}`}>
            {issue.message}
          </li>
        ))}
      </ul>
      {issues.length > 5 && <p className="qv-lib-muted">{t('studio.preflight.more', { count: issues.length - 5 })}</p>}
    </details>
  );
}
