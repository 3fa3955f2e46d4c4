// Who asked for an operator action. The shell's action door checks it; a workspace's
// action records receive it, so the type sits below both.

/** Who asked: a key, a button or menu, or the confirming button of the dialog in front,
 *  which is the one place that may act while a dialog is open. */
export type ActionSource = 'key' | 'button' | 'menu' | 'dialog';
