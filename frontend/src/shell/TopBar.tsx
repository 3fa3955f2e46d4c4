// The console's top bar: lockup, service plan, output toggle, blackout, remote,
// service issue, save, clock, logs and shortcuts.
import { consoleStore, useConsoleShallow, useConsoleStore } from '../store/consoleStore';
import { Button, IconButton } from '../ui/components/Button';
import { Icon, Spinner } from '../ui/components/icons';
import { Lockup } from '../ui/components/Lockup';
import { StatusPill } from '../ui/components/StatusPill';
import { useT } from '../ui/i18n/LocaleProvider';
import { runAction } from './actions';
import { Clock } from './Clock';

function useOutputOn(): boolean {
  return useConsoleStore((state) => {
    const runtime = state.outputStates.output;
    if (runtime) return Boolean(runtime.visible);
    return Boolean(state.outputs.find((output) => output.window_label === 'output')?.visible);
  });
}

// The connected devices while the remote control is on; none (the pill hides) while it is off
// or its status could not be read.
function useRemoteCount(): number | null {
  return useConsoleStore((state) =>
    state.remoteStatus?.enabled ? state.remoteStatus.devices.filter((device) => device.connected).length : null,
  );
}

function PlanButton() {
  const t = useT();
  const { name, count } = useConsoleShallow((state) => ({
    name: state.services.find((service) => service.id === state.activeServiceId)?.name ?? null,
    count: state.scheduleEntries.length,
  }));
  return (
    <button
      type="button"
      className="qv-plan-button"
      title={t('shell.openPlan')}
      onClick={() => void runAction('openSchedule', 'button')}
    >
      <Icon name="calendar" size={14} />
      <span className="qv-plan-button-label control-label">{t('shell.servicePlan')}</span>
      <span className="qv-plan-button-name">{name ?? t('shell.noService')}</span>
      <span className="qv-plan-button-count">· {t(count === 1 ? 'shell.item' : 'shell.items', { count })}</span>
    </button>
  );
}

export function TopBar() {
  const t = useT();
  const outputOn = useOutputOn();
  const remote = useRemoteCount();
  const { blanked, error, busyOutput, busySave, logOpen } = useConsoleShallow((state) => ({
    blanked: state.settings.is_blanked,
    error: state.backendError,
    busyOutput: state.busyActions.includes('output'),
    busySave: state.busyActions.includes('save'),
    logOpen: state.isLogOpen,
  }));
  return (
    <header className="qv-topbar">
      <div className="qv-topbar-start">
        <Lockup height={28} />
        <PlanButton />
      </div>
      <div className="qv-topbar-centre">
        <button
          type="button"
          className={`qv-output-toggle${outputOn ? ' is-on' : ''}`}
          aria-label={t('shell.outputToggleName')}
          title={t('shell.outputToggleTitle')}
          aria-pressed={outputOn}
          disabled={busyOutput}
          onClick={() => void runAction('toggleOutput', 'button')}
        >
          {busyOutput ? <Spinner size={12} /> : <span className="qv-output-dot" aria-hidden="true" />}
          {outputOn ? t('shell.outputOn') : t('shell.outputOff')}
        </button>
        {blanked && <StatusPill tone="warning" label={t('shell.blackout')} pulsing />}
      </div>
      <div className="qv-topbar-end">
        {remote !== null && (
          <button
            type="button"
            className="qv-pill-button qv-remote-pill"
            title={t('shell.remoteTitle')}
            aria-label={t('shell.remoteName')}
            onClick={() => consoleStore.getState().setActiveTab('remote')}
          >
            <StatusPill tone={remote > 0 ? 'success' : 'neutral'} label={t('shell.remote', { count: remote })} />
          </button>
        )}
        {error !== null && (
          <span className="qv-service-issue" role="alert">
            <button
              type="button"
              className="qv-pill-button"
              title={error}
              onClick={() => consoleStore.getState().setLogOpen(true)}
            >
              <StatusPill tone="error" label={t('shell.serviceIssue')} icon="alert" />
              <span className="visually-hidden">{error}</span>
            </button>
            <IconButton
              className="qv-dismiss"
              icon="close"
              iconSize={12}
              label={t('shell.dismissError')}
              onClick={() => consoleStore.getState().setBackendError(null)}
            />
          </span>
        )}
        <Button
          variant="ghost"
          size="sm"
          icon="save"
          loading={busySave}
          title={t('shell.savePlan')}
          aria-label={t('shell.savePlan')}
          onClick={() => void runAction('savePlan', 'button')}
        >
          {busySave ? t('shell.saving') : t('shell.save')}
        </Button>
        <Clock />
        <IconButton
          icon="logs"
          label={t('shell.systemLogs')}
          active={logOpen}
          onClick={() => void runAction('toggleLogs', 'button')}
        />
        <IconButton
          icon="keyboard"
          label={t('shell.shortcuts')}
          onClick={() => void runAction('toggleShortcuts', 'button')}
        />
      </div>
    </header>
  );
}
