// The console until its full workspace arrives: product name, the service
// warning, and the system log, newest first.
import { formatLogTime, type LogEntry } from '../lib/systemLog';

export interface ConsoleViewProps {
  logs: readonly LogEntry[];
  serviceWarning: string | null;
  onDismissWarning: () => void;
}

export function ConsoleView({ logs, serviceWarning, onDismissWarning }: ConsoleViewProps) {
  return (
    <div className="console">
      <header className="console-topbar">
        <h1 className="console-brand">Quorvane</h1>
      </header>
      {serviceWarning !== null && (
        <div className="service-warning" role="alert">
          <span className="service-warning-text">{serviceWarning}</span>
          <button
            type="button"
            className="service-warning-dismiss"
            aria-label="Dismiss service error"
            title="Dismiss service error"
            onClick={onDismissWarning}
          >
            ×
          </button>
        </div>
      )}
      <section className="console-log" aria-label="System logs">
        <h2 className="console-section-title">System logs</h2>
        {logs.length === 0 ? (
          <p className="console-empty">No log entries yet.</p>
        ) : (
          <ol className="log-list">
            {logs.map((entry, index) => (
              <li key={logs.length - index} className={`log-entry log-${entry.level}`}>
                <time className="log-time">{formatLogTime(entry.timestamp)}</time>
                <span className="log-level">{entry.level}</span>
                <span className="log-message">{entry.message}</span>
              </li>
            ))}
          </ol>
        )}
      </section>
    </div>
  );
}
