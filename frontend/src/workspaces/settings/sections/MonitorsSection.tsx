// "Primary": the monitor of the projection and the monitor test.
import { useRef, useState } from 'react';
import type { MonitorInfo } from '../../../generated/contract';
import { invoke } from '../../../store/backend';
import { Button } from '../../../ui/components/Button';
import { Icon } from '../../../ui/components/icons';
import { useLocale } from '../../../ui/i18n/LocaleProvider';
import { Divider, SectionBlock } from './controls';
import { monitorLabel, monitorsChanged, monitorSignature, withMember } from './displayRules';
import type { SectionProps } from './sectionTypes';
import { useMonitors } from './useMonitors';

export function MonitorRadios({
  name,
  autoLabel,
  monitors,
  chosen,
  onChoose,
  disabled,
}: {
  name: string;
  autoLabel: string;
  monitors: readonly MonitorInfo[];
  chosen: string | null;
  onChoose(name: string | null): void;
  disabled?: boolean;
}) {
  const { t } = useLocale();
  return (
    <div className="qv-set-radios" role="radiogroup" aria-label={t('settings.outputMonitor')}>
      <label className="qv-set-radio">
        <input
          type="radio"
          name={name}
          checked={chosen === null}
          disabled={disabled}
          data-monitor=""
          onChange={() => onChoose(null)}
        />
        <span>{autoLabel}</span>
      </label>
      {monitors.map((monitor) => (
        <label key={monitor.name} className="qv-set-radio">
          <input
            type="radio"
            name={name}
            checked={chosen === monitor.name}
            disabled={disabled}
            data-monitor={monitor.name}
            onChange={() => onChoose(monitor.name)}
          />
          <span>{monitorLabel(monitor)}</span>
          {monitor.is_primary && <span className="qv-set-dim">{t('settings.mon.primary')}</span>}
        </label>
      ))}
    </div>
  );
}

export default function MonitorsSection({ settings, update }: SectionProps) {
  const { t } = useLocale();
  const [testing, setTesting] = useState(false);
  // Starts empty each time the section opens: the first list never re-places.
  const signature = useRef('');
  const monitors = useMonitors((list) => {
    const next = monitorSignature(list);
    if (monitorsChanged(signature.current, next)) void invoke('outputs_reposition').catch(() => undefined);
    signature.current = next;
  });

  const choose = (name: string | null) => {
    const next = withMember(settings, 'preferred_monitor', name ?? undefined);
    // The projection moves once the choice is stored, so the core places it by the new record.
    update(next).then(
      () => invoke('outputs_reposition').catch(() => undefined),
      () => undefined,
    );
  };

  const toggleTest = async () => {
    if (testing) {
      try {
        await invoke('hide_output_test_pattern');
        setTesting(false);
      } catch {
        // Not reported: the button stays in its running state.
      }
      return;
    }
    try {
      await invoke('show_output_test_pattern');
      setTesting(true);
    } catch (error) {
      console.error('Monitor test failed:', error);
      setTesting(false);
    }
  };

  return (
    <div className="qv-set-section" data-testid="section-monitors">
      <SectionBlock title={t('settings.outputMonitor')}>
        <MonitorRadios
          name="preferred_monitor"
          autoLabel={t('settings.autoMonitor')}
          monitors={monitors}
          chosen={settings.preferred_monitor ?? null}
          onChoose={choose}
        />
      </SectionBlock>
      <Divider />
      <SectionBlock title={t('settings.mon.test')}>
        <p className="qv-set-desc">{t('settings.mon.testDesc')}</p>
        <Button
          variant={testing ? 'live' : 'warning'}
          size="sm"
          icon={testing ? 'close' : 'monitor'}
          data-testid="monitor-test"
          onClick={() => void toggleTest()}
        >
          {testing ? t('settings.mon.stopTest') : t('settings.mon.runTest')}
        </Button>
        {monitors.length === 0 && <p className="qv-set-note">{t('settings.mon.none')}</p>}
      </SectionBlock>
      <Divider />
      <SectionBlock>
        <div className="qv-set-label qv-set-with-icon">
          <Icon name="alert" size={14} />
          {t('settings.mon.resNote')}
        </div>
        <p className="qv-set-desc">{t('settings.mon.resDesc')}</p>
      </SectionBlock>
    </div>
  );
}
