// Keeps keyboard focus inside an open dialog: focuses its first control, cycles
// Tab and Shift+Tab, runs the newest Escape action, pulls focus back when it
// strays behind the dialog, and gives focus back to where it was on close.
import { useEffect, useId, useRef, type RefObject } from 'react';
import { frontDialog, openDialog } from './dialogStack';

const FOCUSABLE =
  'a[href], button:not([disabled]), textarea:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.tabIndex !== -1);
}

export function useFocusTrap(container: RefObject<HTMLElement | null>, active: boolean, onEscape: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const id = useId();

  useEffect(() => {
    if (!active) return;
    const previous = document.activeElement as HTMLElement | null;
    const close = openDialog({ id, escape: () => escape.current(), container: () => container.current });
    const root = container.current;
    const first = root ? focusableIn(root)[0] : undefined;
    (first ?? root)?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      const element = container.current;
      if (!element || frontDialog()?.id !== id) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        escape.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableIn(element);
      event.preventDefault();
      if (items.length === 0) return;
      const index = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? index <= 0
          ? items.length - 1
          : index - 1
        : index === items.length - 1
          ? 0
          : index + 1;
      items[next].focus();
    };
    const onFocusIn = (event: FocusEvent) => {
      const element = container.current;
      if (!element || frontDialog()?.id !== id) return;
      if (event.target instanceof Node && !element.contains(event.target)) {
        (focusableIn(element)[0] ?? element).focus();
      }
    };
    root?.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      root?.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', onFocusIn);
      close();
      if (previous && previous.isConnected) previous.focus();
    };
  }, [active, container, id]);
}
