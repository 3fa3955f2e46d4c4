// The console keyboard map, scope "operator-default": the key table's rows run
// their actions through runAction. Keys that type stay with a focused text field;
// a Ctrl combination or function key, which types nothing in a one-line field,
// still reaches the console from there. Keys the focused control handles itself
// (a slider's arrows, a button's Enter) stay with it.
import { keyGuard, recordAvailable, runRecord } from './actions';
import { focusedControlOwnsKey } from './focusedControl';
import { matchKey, type KeyRow } from './keyTable';
import { useKeyboardScope } from './keyboardScopes';

function rowFor(event: KeyboardEvent): KeyRow | null {
  const target = event.target instanceof Element ? event.target : null;
  return matchKey({
    key: event.key,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    shiftKey: event.shiftKey,
    altKey: event.altKey,
    inChapterView: Boolean(target?.closest('[data-keyboard-scope="chapter"]')),
  });
}

export function consoleKeyMatch(label: string | null, event: KeyboardEvent): boolean {
  // A press a dialog already handled (its focus trap took Escape) is not the console's.
  if (event.defaultPrevented) return false;
  if (label !== 'main' && label !== null) return false;
  if (focusedControlOwnsKey(event)) return false;
  const row = rowFor(event);
  return row !== null && keyGuard(row.action, row) === null;
}

export function consoleKeyHandle(event: KeyboardEvent): void {
  const row = rowFor(event);
  if (!row || keyGuard(row.action, row) !== null) return;
  const available = recordAvailable(row.record);
  if (row.prevent === 'always' || available) event.preventDefault();
  if (row.prevent === 'ran' && !available) return;
  void runRecord(row.action, row.record, 'key');
}

export function useConsoleKeyboard(label: string | null): void {
  useKeyboardScope('operator-default', 0, (event) => consoleKeyMatch(label, event), consoleKeyHandle);
}
