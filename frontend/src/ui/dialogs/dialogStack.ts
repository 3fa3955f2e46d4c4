// The open dialogs, front one last. The keyboard map asks it whether a dialog
// is open (then only the dialog gets Escape, and no live action runs from a key),
// and the focus trap keeps focus inside the front dialog.
import { consoleStore } from '../../store/consoleStore';

interface OpenDialog {
  id: string;
  escape: () => void;
  container: () => HTMLElement | null;
}

const stack: OpenDialog[] = [];

export function openDialog(dialog: OpenDialog): () => void {
  stack.push(dialog);
  consoleStore.getState().pushDialog(dialog.id);
  return () => {
    const index = stack.indexOf(dialog);
    if (index >= 0) stack.splice(index, 1);
    consoleStore.getState().popDialog(dialog.id);
  };
}

export function frontDialog(): OpenDialog | null {
  return stack[stack.length - 1] ?? null;
}

export function isAnyDialogOpen(): boolean {
  return stack.length > 0;
}
