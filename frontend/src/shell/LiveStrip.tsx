// What is staged and what is on air on the primary output, side by side, with
// Go Live and Clear. FIXME: the program preview and live canvas replace this strip.
import { useConsoleShallow } from '../store/consoleStore';
import { itemLabel, kindId } from '../store/items';
import type { TranslationKey } from '../ui/i18n/en';
import { Button } from '../ui/components/Button';
import { useT } from '../ui/i18n/LocaleProvider';
import { runAction } from './actions';
import type { DisplayItem } from '../store/backend';

function Slot({
  tone,
  title,
  item,
  empty,
  hint,
}: {
  tone: 'stage' | 'live';
  title: string;
  item: DisplayItem | null;
  empty: string;
  hint: string;
}) {
  const t = useT();
  return (
    <section className={`qv-slot slot-${tone}${item ? ' has-item' : ''}`} aria-label={title}>
      <header className="qv-slot-header">
        <span className="qv-slot-dot" aria-hidden="true" />
        <span className="control-label qv-slot-title">{title}</span>
        {item && <span className="qv-slot-kind">{t(`kind.${kindId(item)}` as TranslationKey)}</span>}
      </header>
      {item ? (
        <p className="qv-slot-label" data-testid={`${tone}-label`} title={itemLabel(item)}>
          {itemLabel(item)}
        </p>
      ) : (
        <div className="qv-slot-empty">
          <p className="qv-slot-label is-empty">{empty}</p>
          <p className="qv-slot-hint">{hint}</p>
        </div>
      )}
    </section>
  );
}

export function LiveStrip() {
  const t = useT();
  const { staged, live, busyLive, busyClear } = useConsoleShallow((state) => ({
    staged: state.stagedItem,
    live: state.liveItem,
    busyLive: state.busyActions.includes('goLive'),
    busyClear: state.busyActions.includes('clearLive'),
  }));
  return (
    <div className="qv-livestrip">
      <Slot
        tone="stage"
        title={t('live.staged')}
        item={staged}
        empty={t('live.nothingStaged')}
        hint={t('live.nothingStagedHint')}
      />
      <div className="qv-livestrip-actions">
        <Button
          variant="live"
          size="md"
          disabled={!staged}
          loading={busyLive}
          onClick={() => void runAction('goLive', 'button')}
        >
          {t('live.goLive')}
        </Button>
        <Button
          variant="live-outline"
          size="sm"
          disabled={!live}
          loading={busyClear}
          onClick={() => void runAction('clearLive', 'button')}
        >
          {t('live.clearLive')}
        </Button>
      </div>
      <Slot
        tone="live"
        title={t('live.program')}
        item={live}
        empty={t('live.nothingLive')}
        hint={t('live.nothingLiveHint')}
      />
    </div>
  );
}
