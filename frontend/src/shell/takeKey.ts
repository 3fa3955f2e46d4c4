// The key that takes the staged item live from where the focus is: Enter, unless
// the focused element keeps Enter for itself (a text field, the chapter list, a
// button reached from the keyboard); then the Ctrl key of the same action, which
// reaches the console from there. The TAKE LIVE button shows this key.
import { useEffect, useState } from 'react';
import { isTextFieldFocused } from './actions';
import { focusedControlOwnsKey } from './focusedControl';
import { keyTable, keyText } from './keyTable';

const ENTER = { key: 'Enter', ctrlKey: false, metaKey: false, altKey: false };

export function takeKeyAt(doc: Document = document): string {
  const element = doc.activeElement;
  const enterTakes =
    !isTextFieldFocused(doc) &&
    !element?.closest('[data-keyboard-scope="chapter"]') &&
    !focusedControlOwnsKey(ENTER, doc);
  const row = keyTable().find((candidate) => candidate.action === 'goLive' && (enterTakes || candidate.ctrl));
  return row ? keyText(row).replace(/ \+ /g, '+') : 'Enter';
}

/** takeKeyAt, kept current as the focus moves. */
export function useTakeKey(): string {
  const [key, setKey] = useState(() => takeKeyAt());
  useEffect(() => {
    // Focus-out fires before the next element has the focus; read it once the move is done.
    const update = () => queueMicrotask(() => setKey(takeKeyAt()));
    document.addEventListener('focusin', update);
    document.addEventListener('focusout', update);
    return () => {
      document.removeEventListener('focusin', update);
      document.removeEventListener('focusout', update);
    };
  }, []);
  return key;
}
