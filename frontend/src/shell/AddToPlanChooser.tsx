// Chooses the service plan an item goes to when more than one exists.
import { consoleStore, useConsoleShallow } from '../store/consoleStore';
import { Modal } from '../ui/dialogs/Modal';
import { useT } from '../ui/i18n/LocaleProvider';

export function AddToPlanChooser({
  onAdd,
}: {
  onAdd?: (item: unknown, serviceId: string, sceneId: string | null) => void;
}) {
  const t = useT();
  const { open, services, activeId } = useConsoleShallow((state) => ({
    open: state.addToServiceOpen,
    services: state.services,
    activeId: state.activeServiceId,
  }));
  const close = () => consoleStore.getState().closeAddToPlan();
  return (
    <Modal open={open} onClose={close} title={t('chooser.title')} layer="overlay">
      <p className="qv-chooser-text">{t('chooser.text')}</p>
      {services.length === 0 ? (
        <p className="qv-chooser-none">{t('chooser.none')}</p>
      ) : (
        <div className="qv-chooser-list">
          {services.map((service) => (
            <button
              key={service.id}
              type="button"
              className={`qv-chooser-item${service.id === activeId ? ' is-active' : ''}`}
              onClick={() => {
                const { pendingScheduleItem, pendingScheduleSceneId } = consoleStore.getState();
                if (pendingScheduleItem) onAdd?.(pendingScheduleItem, service.id, pendingScheduleSceneId);
                close();
              }}
            >
              <span className="qv-chooser-name">{service.name}</span>
              <span className="qv-chooser-count">
                {t(service.item_count === 1 ? 'shell.item' : 'shell.items', { count: service.item_count })}
                {service.id === activeId ? t('chooser.active') : ''}
              </span>
            </button>
          ))}
        </div>
      )}
    </Modal>
  );
}
