// Operator warnings reach the console's log and service-issue pill from any window.
import { emitWindowEvent } from './backend';

export function reportOperatorWarning(message: string): void {
  emitWindowEvent('operator-warning', { level: 'warn', message, timestamp: Date.now() }).catch(() => {});
}
