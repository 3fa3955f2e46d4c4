// Keys that belong to the control holding the focus. The console's key map must not
// steal them: an arrow on a slider or a list changes that control, and Enter or Space
// on a button reached from the keyboard presses that button, not Go Live.

const NAVIGATION_KEYS = new Set([
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'Home',
  'End',
  'PageUp',
  'PageDown',
]);
const ACTIVATION_KEYS = new Set(['Enter', ' ']);

// Controls that move with the arrow keys (native ones and their ARIA roles).
const NAVIGATED =
  'select, input[type="range"], input[type="radio"], [role="slider"], [role="spinbutton"], [role="listbox"], ' +
  '[role="option"], [role="radiogroup"], [role="radio"], [role="tablist"], [role="tab"], [role="menu"], ' +
  '[role="menuitem"], [role="tree"], [role="treeitem"], [role="grid"]';

// Controls that Enter or Space press.
const PRESSED =
  'button, a[href], summary, select, input[type="checkbox"], input[type="radio"], input[type="button"], ' +
  'input[type="submit"], input[type="reset"], input[type="color"], input[type="file"], [role="button"], ' +
  '[role="checkbox"], [role="switch"], [role="tab"], [role="menuitem"], [role="option"], [role="link"]';

function focusVisible(element: Element): boolean {
  try {
    return element.matches(':focus-visible');
  } catch {
    // An engine without the selector: treat the focus as the keyboard's, the safer reading.
    return true;
  }
}

/**
 * Whether the focused element handles this key itself. Arrows always belong to a focused
 * slider or list; Enter and Space belong to a button only when the keyboard put the focus
 * there, so a button clicked with the mouse keeps Enter as Go Live.
 */
export function focusedControlOwnsKey(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>,
  doc: Document = document,
): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  const element = doc.activeElement;
  if (!element || element === doc.body) return false;
  if (NAVIGATION_KEYS.has(event.key)) return element.closest(NAVIGATED) !== null;
  if (ACTIVATION_KEYS.has(event.key)) return element.matches(PRESSED) && focusVisible(element);
  return false;
}
