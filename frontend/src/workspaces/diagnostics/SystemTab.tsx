// The diagnostics workspace: whether recording, streaming, capture and NDI can run on this
// computer, what is running now, and the computer with its load. It reads everything from
// the console's diagnostics provider and watches the live part while it is open.
import type { ReactNode } from 'react';
import type { SystemInfo, SystemMetrics } from '../../generated/contract';
import { consoleStore } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import { useLocale } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import type { Locale, Translate } from '../../ui/i18n/translate';
import {
  activityRows,
  loadTone,
  percentOf,
  readinessRows,
  sizeOfMb,
  type Check,
  type DiagnosticsRow,
} from './diagnosticsModel';
import { useLiveDiagnostics, useSystemDiagnostics } from './SystemDiagnosticsProvider';
import './diagnostics.css';

function Rows({ rows, label }: { rows: DiagnosticsRow[]; label: string }) {
  return (
    <ul className="qv-diagnostics-rows" aria-label={label}>
      {rows.map((row) => (
        <li key={row.id} className="qv-diagnostics-row" data-check={row.id} data-tone={row.tone}>
          <span className="qv-diagnostics-row-label">{row.label}</span>
          <StatusPill className="qv-diagnostics-pill" tone={row.tone} label={row.state} />
          <span className="qv-diagnostics-row-detail">{row.detail}</span>
        </li>
      ))}
    </ul>
  );
}

function Card({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="qv-diagnostics-card" aria-labelledby={`qv-diagnostics-${id}`} data-card={id}>
      <h3 id={`qv-diagnostics-${id}`}>{title}</h3>
      {children}
    </section>
  );
}

function Figures({ info, t, locale }: { info: Check<SystemInfo>; t: Translate; locale: Locale }) {
  if (info.kind !== 'ok') {
    const text =
      info.kind === 'pending'
        ? t('diagnostics.checkingDetail')
        : t('diagnostics.infoFailed', { message: info.message });
    return <p className="qv-diagnostics-note">{text}</p>;
  }
  const { value } = info;
  const figures: [TranslationKey, string][] = [
    ['diagnostics.figure.processor', value.cpu_model],
    [
      'diagnostics.figure.cores',
      value.physical_cores === null ? t('diagnostics.coresUnknown') : value.physical_cores.toLocaleString(locale),
    ],
    ['diagnostics.figure.memory', sizeOfMb(value.total_ram_mb, locale, t)],
    ['diagnostics.figure.disk', sizeOfMb(value.total_disk_mb, locale, t)],
  ];
  return (
    <dl className="qv-diagnostics-figures">
      {figures.map(([key, text]) => (
        <div key={key}>
          <dt>{t(key)}</dt>
          <dd title={text}>{text}</dd>
        </div>
      ))}
    </dl>
  );
}

function Load({ metrics, t, locale }: { metrics: Check<SystemMetrics>; t: Translate; locale: Locale }) {
  if (metrics.kind === 'failed') {
    return (
      <p className="qv-diagnostics-note is-warning" role="alert">
        {t('diagnostics.metricsFailed', { message: metrics.message })}
      </p>
    );
  }
  const value = metrics.kind === 'ok' ? metrics.value : null;
  const meters: [TranslationKey, number | null][] = [
    ['diagnostics.load.cpu', percentOf(value?.cpu_usage_percent)],
    ['diagnostics.load.memory', percentOf(value?.used_ram_percent)],
    ['diagnostics.load.disk', percentOf(value?.used_disk_percent)],
  ];
  return (
    <div className="qv-diagnostics-meters">
      {meters.map(([key, percent]) => {
        const label = t(key);
        const shown = percent === null ? '—' : (percent / 100).toLocaleString(locale, { style: 'percent' });
        return (
          <div key={key} className="qv-diagnostics-meter" data-meter={key}>
            <span className="qv-diagnostics-meter-label">{label}</span>
            <div
              className={`qv-diagnostics-bar tone-${loadTone(percent)}`}
              role="meter"
              aria-label={label}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent ?? undefined}
              aria-valuetext={shown}
            >
              <span style={{ width: `${percent ?? 0}%` }} />
            </div>
            <span className="qv-diagnostics-meter-value">{shown}</span>
          </div>
        );
      })}
    </div>
  );
}

export default function SystemTab() {
  const { t, locale } = useLocale();
  const { checks } = useSystemDiagnostics();
  const live = useLiveDiagnostics();
  const readiness = t('diagnostics.readiness');
  const activity = t('diagnostics.activity');
  return (
    <div className="qv-diagnostics" data-testid="diagnostics-workspace">
      <header className="qv-diagnostics-head">
        <div className="qv-diagnostics-titles">
          <h2>{t('diagnostics.title')}</h2>
          <p className="qv-diagnostics-lead">{t('diagnostics.lead')}</p>
        </div>
        <Button variant="ghost" size="sm" icon="logs" onClick={() => consoleStore.getState().setLogOpen(true)}>
          {t('diagnostics.openLogs')}
        </Button>
      </header>
      <div className="qv-diagnostics-grid">
        <Card id="readiness" title={readiness}>
          <Rows rows={readinessRows(checks, t)} label={readiness} />
        </Card>
        <Card id="activity" title={activity}>
          <Rows rows={activityRows(live, t)} label={activity} />
        </Card>
        <Card id="computer" title={t('diagnostics.computer')}>
          <Figures info={checks.info} t={t} locale={locale} />
          <Load metrics={live.metrics} t={t} locale={locale} />
        </Card>
      </div>
    </div>
  );
}
