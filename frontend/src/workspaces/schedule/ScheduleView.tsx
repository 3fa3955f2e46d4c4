// The service plan: the entries in order, or what to do when there are none.
import { useConsoleShallow } from '../../store/consoleStore';
import { itemLabel, kindId } from '../../store/items';
import type { TranslationKey } from '../../ui/i18n/en';
import { Icon } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';

export default function ScheduleView() {
  const t = useT();
  const { entries, active } = useConsoleShallow((state) => ({
    entries: state.scheduleEntries,
    active: state.activeScheduleIdx,
  }));
  if (entries.length === 0) {
    return (
      <div className="qv-empty" data-workspace="schedule">
        <span className="qv-empty-icon" aria-hidden="true">
          <Icon name="calendar" size={28} />
        </span>
        <h2 className="qv-empty-title">{t('plan.empty')}</h2>
        <p className="qv-empty-text">{t('plan.emptyHint')}</p>
      </div>
    );
  }
  return (
    <ol className="qv-plan" data-workspace="schedule">
      {entries.map((entry, index) => (
        <li
          key={entry.id}
          className={`qv-plan-entry${index === active ? ' is-active' : ''}`}
          aria-current={index === active ? 'true' : undefined}
        >
          <span className="qv-plan-index">{index + 1}</span>
          <span className="qv-plan-label">{itemLabel(entry.item)}</span>
          <span className="qv-plan-kind">{t(`kind.${kindId(entry.item)}` as TranslationKey)}</span>
        </li>
      ))}
    </ol>
  );
}
