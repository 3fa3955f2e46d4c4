// The service plan: which saved service is open (any of them can be opened, or a
// new one made), then its entries in order, or what to do when there are none.
import type { FormEvent } from 'react';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { kindId } from '../../store/items';
import { translatedItemLabel } from '../../ui/i18n/itemLabel';
import type { TranslationKey } from '../../ui/i18n/en';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { useT } from '../../ui/i18n/LocaleProvider';
import { createService, openSavedService } from './actions';

function ServiceManager() {
  const t = useT();
  const { services, activeId, newName, busy } = useConsoleShallow((state) => ({
    services: state.services,
    activeId: state.activeServiceId,
    newName: state.newServiceName,
    busy: state.busyActions.includes('save'),
  }));
  const known = services.some((service) => service.id === activeId);
  const create = (event: FormEvent) => {
    event.preventDefault();
    void createService(newName);
  };
  return (
    <div className="qv-plan-services" data-testid="service-manager">
      <label className="qv-plan-services-open">
        <span className="control-label">{t('plan.service')}</span>
        <select
          className="qv-input"
          data-testid="service-picker"
          value={activeId}
          disabled={busy}
          onChange={(event) => void openSavedService(event.target.value)}
        >
          {!known && <option value={activeId}>{t('shell.noService')}</option>}
          {services.map((service) => (
            <option key={service.id} value={service.id}>
              {service.name} ·{' '}
              {t(service.item_count === 1 ? 'shell.item' : 'shell.items', { count: service.item_count })}
            </option>
          ))}
        </select>
      </label>
      <form className="qv-plan-services-new" onSubmit={create}>
        <input
          className="qv-input"
          data-testid="new-service-name"
          aria-label={t('plan.newServiceName')}
          placeholder={t('plan.newServiceName')}
          value={newName}
          maxLength={120}
          onChange={(event) => consoleStore.getState().setNewServiceName(event.target.value)}
        />
        <Button type="submit" size="sm" disabled={busy || newName.trim() === ''}>
          {t('plan.newService')}
        </Button>
      </form>
    </div>
  );
}

export default function ScheduleView() {
  const t = useT();
  const { entries, active } = useConsoleShallow((state) => ({
    entries: state.scheduleEntries,
    active: state.activeScheduleIdx,
  }));
  return (
    <div className="qv-plan-view" data-workspace="schedule">
      <ServiceManager />
      {entries.length === 0 ? (
        <div className="qv-empty">
          <span className="qv-empty-icon" aria-hidden="true">
            <Icon name="calendar" size={28} />
          </span>
          <h2 className="qv-empty-title">{t('plan.empty')}</h2>
          <p className="qv-empty-text">{t('plan.emptyHint')}</p>
        </div>
      ) : (
        <ol className="qv-plan">
          {entries.map((entry, index) => (
            <li
              key={entry.id}
              className={`qv-plan-entry${index === active ? ' is-active' : ''}`}
              aria-current={index === active ? 'true' : undefined}
            >
              <span className="qv-plan-index">{index + 1}</span>
              <span className="qv-plan-label">{translatedItemLabel(entry.item, t)}</span>
              <span className="qv-plan-kind">{t(`kind.${kindId(entry.item)}` as TranslationKey)}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
