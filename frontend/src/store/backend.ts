// The console's one door to the back end. Command, event and window-signal names,
// their arguments, results and payloads come from the generated contract.
// Everything else calls
// `invoke`, `listenTo` and `emitWindowEvent` from here.
import { bridge, type ArgsParameter } from '../bridge';
import type {
  CommandArgs,
  CommandName,
  CommandResult,
  DisplayItem,
  EventName,
  EventPayload,
  JsonValue,
  PresentationSettings,
  ScheduleEntry,
  ShellCommandArgs,
  ShellCommandName,
  ShellCommandResult,
  WindowSignalName,
} from '../generated/contract';

export type { CommandName, EventName, EventPayload, JsonValue } from '../generated/contract';
export type {
  DisplayItem,
  FontFamily,
  MediaItem,
  OutputBusEntry,
  OutputConfig,
  OutputState,
  PresentationSettings,
  PresentationSnapshot,
  PresentationSummary,
  PropItem,
  Scene,
  ScheduleEntry,
  ServiceSummary,
  SlideTemplate,
  Song,
  SongListing,
  StartupStatus,
  ThemeColors,
  Verse,
} from '../generated/contract';

/** Window-to-window events, sent through the shell to every window; the only names a page may emit. */
export type WindowEvent = WindowSignalName;
export type ConsoleEvent = EventName | WindowEvent;
/** What an event carries: the core's record, or whatever another window sent. */
export type ConsolePayload<E extends ConsoleEvent> = E extends EventName ? EventPayload<E> : unknown;

export type { DialogFilter, ShellCommandName } from '../generated/contract';

/** A failed command: the back end's sentence as it came. */
export class CommandError extends Error {}

/** Calls a command; resolves with its result, rejects with a CommandError. */
export async function invoke<N extends CommandName>(name: N, ...args: ArgsParameter<N>): Promise<CommandResult<N>> {
  const reply = await bridge.call(name, ...args);
  if (reply.ok) return reply.value;
  throw new CommandError(reply.error);
}

/** Registers a listener; resolves with the function that removes it. */
export async function listenTo<E extends ConsoleEvent>(
  event: E,
  handler: (payload: ConsolePayload<E>) => void,
): Promise<() => void> {
  // Window events ride the same bus under names the core's contract does not list.
  return bridge.listen(event as EventName, handler as (payload: unknown) => void);
}

/** Sends a window-to-window event to every window, this one included. */
export async function emitWindowEvent(event: WindowEvent, payload: unknown): Promise<void> {
  await invokeShell('plugin:event|emit', { event, payload: asJson(payload) });
}

/** Calls one of the shell's own commands; resolves with its answer, rejects with a CommandError. */
export async function invokeShell<N extends ShellCommandName>(
  name: N,
  args: ShellCommandArgs<N>,
): Promise<ShellCommandResult<N>> {
  // The transport carries any name; the core's typed `bridge.call` knows only the core's.
  const reply = await bridge.transport.send(name, args as Record<string, unknown>);
  if (reply.ok) return reply.value as ShellCommandResult<N>;
  throw new CommandError(reply.error);
}

/** Whether this page runs inside the desktop shell (or the tests' stand-in for it), where the
 *  back end answers; a page opened in a plain browser has no back end at all. */
export function insideDesktopShell(): boolean {
  return bridge.transport.kind !== 'none';
}

/** Tells the shell that this page's listeners are in place. */
export function announceReady(): void {
  bridge.markReady();
}

/** A front-end shape handed to a command that stores it as a free value. */
export function asJson(value: unknown): JsonValue {
  return value as JsonValue;
}

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---- Shapes the core keeps as free values, or that no core command serves yet ----

export type { LtTemplate } from '../lib/records';

/** The lower third on air, as "lower-third-update" and the snapshot carry it. */
export interface LowerThird {
  data: unknown;
  template?: unknown;
}

/** The crash-recovery record the console saves and offers again. */
export interface RecoveryRecord {
  activeServiceId: string;
  scheduleEntries: ScheduleEntry[];
  lastUpdate: number;
}

// ---- Arguments of the live commands ----

export const liveArgs = {
  item: (item: DisplayItem): CommandArgs<'stage_item'> => ({ item }),
  settings: (settings: PresentationSettings): CommandArgs<'save_settings'> => ({ settings }),
};
