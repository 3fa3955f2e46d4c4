// Keeps keyboard focus inside the front dialog: focuses its first control,
// cycles Tab and Shift+Tab, runs the newest Escape action, pulls focus back when
// it strays behind the dialog, and on close hands focus to the next open dialog
// or back to where it was.
import { useEffect, useId, useRef, type RefObject } from 'react';
import { DIALOG_LAYER, focusableIn, focusInto, frontDialog, openDialog } from './dialogStack';

export { focusableIn } from './dialogStack';

export function useFocusTrap(
  container: RefObject<HTMLElement | null>,
  active: boolean,
  onEscape: () => void,
  layer: number = DIALOG_LAYER.dialog,
): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const id = useId();

  useEffect(() => {
    if (!active) return;
    const previous = document.activeElement as HTMLElement | null;
    const close = openDialog({ id, layer, escape: () => escape.current(), container: () => container.current });
    const isFront = () => frontDialog()?.id === id;
    const root = container.current;
    // A dialog that opens behind another (recovery under onboarding) waits for its turn.
    if (root && isFront()) focusInto(root);

    const onKeyDown = (event: KeyboardEvent) => {
      const element = container.current;
      if (!element || !isFront()) return;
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
      if (!element || !isFront()) return;
      if (event.target instanceof Node && !element.contains(event.target)) focusInto(element);
    };
    root?.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      root?.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', onFocusIn);
      const handedOn = close();
      if (!handedOn && previous && previous.isConnected) previous.focus();
    };
  }, [active, container, id, layer]);
}
