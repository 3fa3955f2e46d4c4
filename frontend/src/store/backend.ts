// The console's one door to the back end: every command and event name the
// console uses is written here once, with the shapes of the records they carry.
// Everything else calls `invoke`, `listenTo` and `emitWindowEvent` from here.
// FIXME: replace by the generated contract types (CommandName, CommandArgs<N>,
// CommandResult<N>, EventName, EventPayload<E> and the record types).
import { bridge, type CommandName, type EventName } from '../bridge';

/** Commands the console calls. */
export const COMMANDS = [
  'get_startup_status',
  'get_bible_versions',
  'list_media',
  'list_studio_presentations',
  'load_schedule',
  'list_songs',
  'get_hymn_library',
  'load_lt_templates',
  'get_settings',
  'get_props',
  'list_services',
  'get_app_data_dir',
  'presentation_snapshot',
  'get_current_item',
  'load_workspace',
  'save_workspace',
  'list_scenes',
  'outputs_list',
  'outputs_states',
  'output_buses_list',
  'output_bus_snapshot',
  'set_bible_version',
  'get_books',
  'get_chapters',
  'get_verses_count',
  'get_next_verse',
  'save_recovery',
  'load_recovery',
  'clear_recovery',
  'save_settings',
  'save_service',
  'save_lt_templates',
  'set_props',
  'toggle_output_window',
  'clear_live',
  'clear_all',
  'commit_staged',
  'send_live_item',
  'stage_item',
  'list_fonts',
  'remote_status',
  'split_verse',
  'stage_verse',
  'clear_staged',
  'output_bus_stage_item',
  'output_bus_commit_staged',
  'output_bus_send_live_item',
  'output_bus_clear_staged',
  'output_bus_clear_live',
  'output_bus_clear',
  'load_service',
  'show_lower_third',
  'hide_lower_third',
] as const;
export type ConsoleCommand = (typeof COMMANDS)[number];

/** Back-end events the hydrated windows follow. */
export const BACKEND_EVENTS = [
  'item-staged',
  'live-item-update',
  'settings-changed',
  'props-update',
  'lower-third-update',
  'system-log',
  'remote-device-event',
  'media-probed',
  'media-updated',
  'output-config-changed',
  'output-state-changed',
  'output-bus-live-item-update',
  'output-bus-item-staged',
  'monitor-test',
  'scenes-changed',
] as const;

/** Window-to-window events, emitted through the shell's event bus. */
export const WINDOW_EVENTS = [
  'songs-sync',
  'studio-sync',
  'studio-slides-sync',
  'lower-third-template-sync',
  'media-control',
  'media-state',
  'operator-warning',
] as const;

export type BackendEvent = (typeof BACKEND_EVENTS)[number];
export type WindowEvent = (typeof WINDOW_EVENTS)[number];
export type ConsoleEvent = BackendEvent | WindowEvent;

const EMIT_COMMAND = 'plugin:event|emit';

/** A failed command: the back end's sentence as it came. */
export class CommandError extends Error {}

/** Calls a command; resolves with its result, rejects with a CommandError. */
export async function invoke<T = unknown>(name: ConsoleCommand, args: Record<string, unknown> = {}): Promise<T> {
  // FIXME: typed by the generated contract once every command here exists in the core.
  const reply = await bridge.call(name as CommandName, args as never);
  if (reply.ok) return reply.value as T;
  throw new CommandError(reply.error);
}

/** Registers a listener; resolves with the function that removes it. */
export async function listenTo(event: ConsoleEvent, handler: (payload: unknown) => void): Promise<() => void> {
  return bridge.listen(event as EventName, handler);
}

/** Sends a window-to-window event to every window, this one included. */
export async function emitWindowEvent(event: WindowEvent, payload: unknown): Promise<void> {
  const reply = await bridge.call(EMIT_COMMAND as CommandName, { event, payload });
  if (!reply.ok) throw new CommandError(reply.error);
}

/** Tells the shell that this page's listeners are in place. */
export function announceReady(): void {
  bridge.markReady();
}

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---- Records (FIXME: replace by the generated contract types) ----

export interface DisplayItem {
  type: string;
  data: Record<string, unknown>;
}

export interface VerseRecord {
  book: string;
  chapter: number;
  verse: number;
  verse_end?: number | null;
  text: string;
  version?: string;
  split_index?: number | null;
  total_splits?: number | null;
}

export interface ThemeColors {
  primary: string;
  secondary: string;
  accent: string;
  text: string;
}

export interface PresentationSettings {
  theme: string;
  reference_position: string;
  background: unknown;
  is_blanked: boolean;
  show_background_logo: boolean;
  font_size: number;
  slide_transition: string;
  slide_transition_duration: number;
  verse_font_family: string;
  reference_font_size: number;
  reference_color: string;
  reference_font_family: string;
  disabled_bible_versions: string[];
  default_bible_version: string;
  auto_split_verses: boolean;
  scripture_auto_fit: boolean;
  auto_clear_background_logo: boolean;
  verse_split_threshold: number;
  stage_uses_theme: boolean;
  show_song_section_labels: boolean;
  reference_output_height: number;
  custom_theme_colors?: ThemeColors | null;
  [member: string]: unknown;
}

export interface ScheduleEntry {
  id: string;
  item: DisplayItem;
  scene_id?: string | null;
}

export interface ServiceSummary {
  id: string;
  name: string;
  item_count: number;
  updated_at: number;
}

export interface MediaItem {
  id: string;
  name: string;
  path: string;
  media_type: string;
  [member: string]: unknown;
}

export interface Song {
  id: string;
  title: string;
  [member: string]: unknown;
}

export interface StudioSummary {
  id: string;
  name: string;
  slide_count?: number;
  version?: number;
  updated_at?: number;
}

export interface LtTemplate {
  id: string;
  name: string;
  [member: string]: unknown;
}

export interface PropItem {
  id: string;
  [member: string]: unknown;
}

export interface LowerThird {
  data: unknown;
  template?: unknown;
}

export interface SceneRecord {
  id: string;
  name: string;
  [member: string]: unknown;
}

export interface OutputConfig {
  id: string;
  window_label?: string | null;
  visible?: boolean;
  [member: string]: unknown;
}

export interface OutputState {
  id: string;
  visible?: boolean;
  [member: string]: unknown;
}

export interface OutputBus {
  id: string;
  label: string;
  primary: boolean;
}

export interface PresentationSnapshot {
  live?: DisplayItem | null;
  staged?: DisplayItem | null;
  settings?: PresentationSettings | null;
  lower_third?: LowerThird | null;
  props?: PropItem[] | null;
  revision?: number;
}

export interface StartupStatus {
  db_ok?: boolean;
  db_path?: string;
  issues?: unknown;
}

export interface RecoveryRecord {
  activeServiceId: string;
  scheduleEntries: ScheduleEntry[];
  lastUpdate: number;
}

export interface RemoteStatus {
  enabled?: boolean;
  devices?: Array<{ connected?: boolean }>;
}

export interface UserFontFamily {
  family_name: string;
  files: Array<{ path: string; file_name: string }>;
}

// ---- Arguments of the live commands (FIXME: replace by CommandArgs<N>) ----

export const liveArgs = {
  item: (item: DisplayItem) => ({ item }),
  settings: (settings: PresentationSettings) => ({ settings }),
};
