// The open dialogs and their layers. The front dialog is the one on the highest
// layer (the newest among equals): only it gets Escape and keeps the focus, and
// the keyboard map runs no live action from a key while any dialog is open.
import { consoleStore } from '../../store/consoleStore';

/** Layers from back to front, as the overlays are drawn. */
export const DIALOG_LAYER = { dialog: 50, overlay: 60, onboarding: 70 } as const;

export interface OpenDialog {
  id: string;
  layer: number;
  escape: () => void;
  container: () => HTMLElement | null;
}

const stack: OpenDialog[] = [];

export function frontDialog(): OpenDialog | null {
  let front: OpenDialog | null = null;
  for (const dialog of stack) if (!front || dialog.layer >= front.layer) front = dialog;
  return front;
}

export function isAnyDialogOpen(): boolean {
  return stack.length > 0;
}

/** Registers an open dialog; the returned function closes it and answers whether another dialog took the focus. */
export function openDialog(dialog: OpenDialog): () => boolean {
  stack.push(dialog);
  consoleStore.getState().pushDialog(dialog.id);
  return () => {
    const index = stack.indexOf(dialog);
    if (index >= 0) stack.splice(index, 1);
    consoleStore.getState().popDialog(dialog.id);
    const next = frontDialog()?.container();
    if (!next) return false;
    focusInto(next);
    return true;
  };
}

const FOCUSABLE =
  'a[href], button:not([disabled]), textarea:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.tabIndex !== -1);
}

export function focusInto(container: HTMLElement): void {
  if (container.contains(document.activeElement)) return;
  (focusableIn(container)[0] ?? container).focus();
}
