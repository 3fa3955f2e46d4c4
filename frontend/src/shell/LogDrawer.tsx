// The system log drawer along the bottom edge: filter by text and level, copy, clear.
import { useEffect, useMemo, useRef, useState } from 'react';
import { formatLogTime, type LogEntry } from '../lib/systemLog';
import { consoleStore, useConsoleStore } from '../store/consoleStore';
import { Button, IconButton } from '../ui/components/Button';
import { useT } from '../ui/i18n/LocaleProvider';

type LevelFilter = 'all' | LogEntry['level'];

export function filterLogs(logs: readonly LogEntry[], text: string, level: LevelFilter): LogEntry[] {
  const needle = text.toLowerCase();
  return logs.filter(
    (entry) => (level === 'all' || entry.level === level) && entry.message.toLowerCase().includes(needle),
  );
}

export function copyText(entries: readonly LogEntry[]): string {
  return entries
    .map((entry) => `${formatLogTime(entry.timestamp)} [${entry.level.toUpperCase()}] ${entry.message}`)
    .join('\n');
}

export function LogDrawer() {
  const t = useT();
  const open = useConsoleStore((state) => state.isLogOpen);
  const logs = useConsoleStore((state) => state.logs);
  const [text, setText] = useState('');
  const [level, setLevel] = useState<LevelFilter>('all');
  const [copied, setCopied] = useState(false);
  const panel = useRef<HTMLElement>(null);
  const shown = useMemo(() => filterLogs(logs, text, level), [logs, text, level]);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  if (!open) return null;
  const close = () => consoleStore.getState().setLogOpen(false);
  return (
    <section ref={panel} className="qv-logdrawer" aria-label={t('log.title')}>
      <header className="qv-logdrawer-header">
        <span className="qv-logdrawer-dot" aria-hidden="true" />
        <h2 className="qv-logdrawer-title">{t('log.title')}</h2>
        <input
          className="qv-input qv-logdrawer-filter"
          placeholder={t('log.filter')}
          aria-label={t('log.filter')}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <select
          className="qv-input"
          aria-label={t('log.level')}
          value={level}
          onChange={(event) => setLevel(event.target.value as LevelFilter)}
        >
          <option value="all">{t('log.levelAll')}</option>
          <option value="info">{t('log.levelInfo')}</option>
          <option value="warn">{t('log.levelWarn')}</option>
          <option value="error">{t('log.levelError')}</option>
          <option value="debug">{t('log.levelDebug')}</option>
        </select>
        <div className="qv-logdrawer-actions">
          <Button
            variant="ghost"
            size="xs"
            title={t('log.copyTitle')}
            onClick={() =>
              navigator.clipboard?.writeText(copyText(shown)).then(
                () => setCopied(true),
                () => {},
              )
            }
          >
            {copied ? t('log.copied') : t('log.copyAll')}
          </Button>
          <Button variant="ghost" size="xs" onClick={() => consoleStore.getState().clearLogs()}>
            {t('log.clear')}
          </Button>
          <IconButton icon="close" iconSize={14} label={t('log.close')} onClick={close} />
        </div>
      </header>
      {shown.length === 0 ? (
        <p className="qv-logdrawer-none">{t('log.none')}</p>
      ) : (
        <ol className="qv-loglist slim-scroll">
          {shown.map((entry, index) => (
            <li key={`${entry.timestamp}-${shown.length - index}`} className={`log-entry log-${entry.level}`}>
              <time className="log-time">{formatLogTime(entry.timestamp)}</time>
              <span className="log-level">[{entry.level}]</span>
              <span className="log-message">{entry.message}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
