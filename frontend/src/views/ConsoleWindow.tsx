// Picks the console's slice of the store for ConsoleView.
import { useLogs, useServiceWarning } from '../store';
import { ConsoleView } from './ConsoleView';

export function ConsoleWindow() {
  const logs = useLogs();
  const { warning, dismiss } = useServiceWarning();
  return <ConsoleView logs={logs} serviceWarning={warning} onDismissWarning={dismiss} />;
}
