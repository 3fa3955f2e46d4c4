// "Overflow": the second audience display, shown, hidden and given a monitor.
import { useState } from 'react';
import { asJson, invoke, messageOf } from '../../../store/backend';
import { useConsoleShallow } from '../../../store/consoleStore';
import { Button } from '../../../ui/components/Button';
import { Icon } from '../../../ui/components/icons';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { Divider, SectionBlock } from './controls';
import { findOverflow, monitorNameOf, overflowVisible, withOverflowMonitor } from './displayRules';
import { MonitorRadios } from './MonitorsSection';
import { useMonitors } from './useMonitors';

export default function OverflowSection() {
  const { t } = useLocale();
  const { outputs, outputStates, setBackendError } = useConsoleShallow((state) => ({
    outputs: state.outputs,
    outputStates: state.outputStates,
    setBackendError: state.setBackendError,
  }));
  const [busy, setBusy] = useState(false);
  const monitors = useMonitors();
  const overflow = findOverflow(outputs);

  if (!overflow) {
    return (
      <div className="qv-set-section" data-testid="section-overflow">
        <p className="qv-set-note">{t('settings.overflow.missing')}</p>
      </div>
    );
  }
  const visible = overflowVisible(overflow, outputStates);

  const toggle = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await invoke('outputs_set_visible', { id: overflow.id, visible: !visible });
    } catch (error) {
      setBackendError(`Could not change the overflow display: ${messageOf(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const choose = async (name: string | null) => {
    if (busy) return;
    setBusy(true);
    try {
      await invoke('outputs_update', { configs: asJson(withOverflowMonitor(outputs, overflow.id, name)) });
      if (visible) await invoke('outputs_set_visible', { id: overflow.id, visible: true });
    } catch (error) {
      setBackendError(`Could not assign the overflow monitor: ${messageOf(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="qv-set-section" data-testid="section-overflow">
      <div className="qv-set-header">
        <Icon name="monitor" size={18} />
        <div className="qv-set-row-text">
          <div className="qv-set-label">{t('settings.overflow.title')}</div>
          <div className="qv-set-desc">{t('settings.overflow.desc')}</div>
        </div>
        <Button
          variant={visible ? 'live' : 'ghost'}
          size="sm"
          icon={visible ? 'close' : 'monitor'}
          disabled={busy}
          data-testid="overflow-toggle"
          onClick={() => void toggle()}
        >
          {visible ? t('settings.overflow.hide') : t('settings.overflow.show')}
        </Button>
      </div>
      <Divider />
      <SectionBlock title={t('settings.outputMonitor')}>
        <MonitorRadios
          name="overflow_monitor"
          autoLabel={t('settings.overflow.autoMonitor')}
          monitors={monitors}
          chosen={monitorNameOf(overflow)}
          onChoose={(name) => void choose(name)}
          disabled={busy}
        />
        {monitors.length === 0 && <p className="qv-set-note">{t('settings.mon.none')}</p>}
      </SectionBlock>
    </div>
  );
}
