// The door every operator action goes through, whoever gives the record: the record's
// shape (the label the shortcut sheet shows, the keys that run it, whether it has
// something to do now, what it does), the dialog and text-field guards, and the run of
// a record by name. The console's own table (actions.ts) and each workspace's records,
// which reach the console through the workspace registry, are run here alike; this
// module names no workspace and no table, so a workspace's records may use it.
import { consoleStore, type ConsoleState } from '../store/consoleStore';
import type { ActionSource } from '../store/actionSource';
import { isAnyDialogOpen } from '../ui/dialogs/dialogStack';
import type { TranslationKey } from '../ui/i18n/en';

export type { ActionSource } from '../store/actionSource';

/** The groups of the shortcut sheet, in the order it shows them. */
export const SHEET_GROUPS = [
  'sheet.group.output',
  'sheet.group.navigation',
  'sheet.group.workspaces',
  'sheet.group.bible',
  'sheet.group.lowerThirds',
  'sheet.group.songRunner',
  'sheet.group.media',
  'sheet.group.recording',
  'sheet.group.general',
] as const satisfies readonly TranslationKey[];
export type SheetGroup = (typeof SHEET_GROUPS)[number];

export interface KeyBinding {
  /** The key as KeyboardEvent.key reports it (letters in lower case). */
  key: string;
  ctrl?: boolean;
  /** Shift as part of the combination; absent: Shift is not looked at (except with Ctrl). */
  shift?: boolean;
  /** Whether the press is marked handled: 'always', or 'ran' (only when the action has something to do). */
  prevent: 'always' | 'ran';
  /** Ignored inside the chapter view (data-keyboard-scope="chapter"), which uses the key itself. */
  chapterYields?: boolean;
  /** The sheet's description of this key when it differs from the action's label. */
  labelKey?: TranslationKey;
}

export interface ActionRecord {
  labelKey: TranslationKey;
  /** Where the sheet lists the action's keys. */
  group?: SheetGroup;
  keys?: readonly KeyBinding[];
  /** The workspace the action opens; the rail shows the action's key beside it. */
  workspace?: string;
  /** Whether the action has something to do now; absent: always. */
  enabled?(state: ConsoleState): boolean;
  /** Runs the action; answers whether it ran and succeeded. Each record names the
   *  arguments its callers pass after the source (the item of item actions, a device and
   *  its new role); runAction takes exactly those. */
  perform(state: ConsoleState, source: ActionSource, ...args: never[]): Promise<boolean>;
}

const get = () => consoleStore.getState();

/** Whether a record has something to do now (keys marked handled only then ask this). */
export function recordAvailable(action: ActionRecord, state: ConsoleState = get()): boolean {
  return action.enabled?.(state) ?? true;
}

/** Whether the focused element takes typed text (keys then belong to it). */
export function isTextFieldFocused(doc: Document = document): boolean {
  const element = doc.activeElement as HTMLElement | null;
  if (!element) return false;
  if (element.isContentEditable) return true;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(
      element.type,
    );
  }
  return false;
}

/** Whether a one-line text field (not a text area or rich text) has the focus. */
function oneLineFieldFocused(doc: Document = document): boolean {
  const element = doc.activeElement;
  return element instanceof HTMLInputElement && !element.isContentEditable && isTextFieldFocused(doc);
}

/** Whether a key types nothing into a one-line field: a Ctrl combination of ours or a
 *  function key. Such keys reach the console from a reference field; every other key
 *  (letters, Enter, arrows, Home, End, Escape) belongs to the field. Text areas and rich
 *  text keep every key, since Ctrl+B or Ctrl+L edit there. */
export function passesOneLineField(binding: Pick<KeyBinding, 'key' | 'ctrl'>): boolean {
  return Boolean(binding.ctrl) || /^F\d{1,2}$/.test(binding.key);
}

/** Why a key may not run an action now, or null when it may. */
export function keyGuard(name: string, binding?: KeyBinding, doc: Document = document): string | null {
  if (isTextFieldFocused(doc) && !(binding && passesOneLineField(binding) && oneLineFieldFocused(doc))) {
    return 'a text field has the focus';
  }
  if (isAnyDialogOpen() && name !== 'escape') return 'a dialog is open';
  return null;
}

/** Runs a record by name, a console action or a workspace's own; answers whether it ran
 *  and succeeded. A dialog in front owns the keyboard and the pointer, so nothing behind
 *  it acts from any source: only the dialog's own confirming button (source 'dialog')
 *  acts while it is open. */
export async function runRecord(
  name: string,
  action: ActionRecord,
  source: ActionSource,
  ...args: unknown[]
): Promise<boolean> {
  if (isAnyDialogOpen() && name !== 'escape' && source !== 'dialog') return false;
  const perform = action.perform as (state: ConsoleState, from: ActionSource, ...rest: unknown[]) => Promise<boolean>;
  return perform(get(), source, ...args);
}

/** What a caller passes after the source: the arguments the record's own perform takes. */
export type RecordArgs<R extends ActionRecord> =
  Parameters<R['perform']> extends [unknown, unknown, ...infer Args] ? Args : [];

/** A table's records run by name through the door: the name and the arguments are checked
 *  against the table, so a workspace's buttons and tests name its records as the console
 *  names its own. */
export interface RecordDoor<T extends Readonly<Record<string, ActionRecord>>> {
  run<N extends keyof T & string>(name: N, source: ActionSource, ...args: RecordArgs<T[N]>): Promise<boolean>;
  available(name: keyof T & string, state?: ConsoleState): boolean;
}

export function recordDoor<T extends Readonly<Record<string, ActionRecord>>>(records: T): RecordDoor<T> {
  return {
    run: (name, source, ...args) => runRecord(name, records[name], source, ...args),
    available: (name, state = get()) => recordAvailable(records[name], state),
  };
}
