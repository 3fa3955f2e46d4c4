// A scripted back end for the tests: answers every hydration command with a
// default, lets a test override one answer, hold one back, or fail it. Defaults
// and overrides alike are typed by the generated contract, so each answers what
// the core would: a command's result type, or a function of its arguments giving
// one at once or as a promise (a held-back answer is a `deferred` of that type).
import { bridge, testTransport } from '../bridge';
import {
  serviceNotFound,
  type CommandArgs,
  type Schedule,
  type ServiceSummary,
  type CommandName,
  type CommandResult,
  type ShellCommandArgs,
  type ShellCommandName,
  type ShellCommandResult,
  type TakeOutcome,
} from '../generated/contract';
import { consoleStore } from '../store/consoleStore';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { ndiStatus, presentationSnapshot, startupStatus, systemInfo } from './records';

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** An answer, or a function of the arguments giving one (at once or later, to hold it back). */
type Answer<R, A> = R | ((args: A) => R | Promise<R>);

/** What the fake answers, per command, as the contract types it. */
export type FakeAnswers = { [N in CommandName]?: Answer<CommandResult<N>, CommandArgs<N>> } & {
  [N in ShellCommandName]?: Answer<ShellCommandResult<N>, ShellCommandArgs<N>>;
};

/** What a take answers besides the item it put live, when no rule applied. */
export const TAKE_WITHOUT_RULES: Omit<TakeOutcome, 'live'> = {
  stagedNext: null,
  lyricLowerThird: null,
  liveSplits: [],
  nextSplits: [],
  warning: null,
};

/** Where the back end steps from an item that has nowhere to step to. */
export const NO_STEPS: CommandResult<'item_steps'> = {
  previous: null,
  next: null,
  first: null,
  last: null,
  verseAfter: null,
  verseBefore: null,
};

export const DEFAULT_ANSWERS: FakeAnswers = {
  get_startup_status: startupStatus(),
  get_bible_versions: ['KJV', 'WEB'],
  load_schedule: { id: 'default', name: 'Sunday Service', items: [] },
  get_hymn_library: [],
  list_songs: [],
  get_song: null,
  search_songs: [],
  load_lt_templates: [],
  get_settings: DEFAULT_SETTINGS,
  get_props: [],
  list_services: [],
  load_service: ({ id }) => {
    throw new Error(serviceNotFound(id));
  },
  list_studio_presentations: [],
  list_media: [],
  get_app_data_dir: '/data',
  presentation_snapshot: presentationSnapshot(),
  get_current_item: null,
  load_workspace: null,
  save_workspace: null,
  list_scenes: [],
  list_phone_cameras: [],
  outputs_list: [],
  outputs_states: [],
  outputs_monitors: [],
  output_buses_list: [{ id: 'primary', label: 'Primary', primary: true }],
  load_recovery: null,
  clear_recovery: null,
  save_recovery: null,
  list_fonts: [],
  set_bible_version: null,
  get_books: ['Genesis', 'John'],
  get_chapters: [1, 2, 3],
  get_verses_count: [1, 2, 3],
  get_next_verse: null,
  item_steps: NO_STEPS,
  split_verse: (args) => [args.verse],
  send_live_item: (args) => args.item,
  // A take with no rules to apply: the item (or the staged item) goes live, nothing follows.
  take: ({ item }) => {
    const live = item ?? consoleStore.getState().stagedItem;
    return live ? { ...TAKE_WITHOUT_RULES, live } : null;
  },
  stage_item: null,
  system_info: systemInfo(),
  ndi_status: ndiStatus(),
  'plugin:event|emit': null,
  'plugin:media|base_url': 'http://127.0.0.1:1/test-token/',
};

/** Installs the default answers, then `overrides` (a function is called with the arguments). */
export function installFakeBackend(overrides: FakeAnswers = {}): void {
  const transport = testTransport();
  const answers: Record<string, unknown> = { ...DEFAULT_ANSWERS, ...overrides };
  for (const [cmd, answer] of Object.entries(answers)) {
    // Each answer was checked against its command's types above; here any command is carried.
    const reply = answer as unknown;
    transport.handle(cmd, (args) =>
      typeof reply === 'function' ? (reply as (args: Record<string, unknown>) => unknown)(args) : reply,
    );
  }
  // The shell sends an emitted window signal to every window, this one included, marked
  // with the sender's label: this page's, or the console's before the page has one.
  transport.handle('plugin:event|emit', (args) => {
    bridge.deliver(String(args.event), args.payload, consoleStore.getState().label ?? 'main');
    return null;
  });
}

export function fail(sentence: string) {
  return () => {
    throw new Error(sentence);
  };
}

export function callsOf(cmd: string) {
  return testTransport().sent.filter((call) => call.cmd === cmd);
}

export const flush = () => new Promise((done) => setTimeout(done, 0));

/** Saved services kept the way the back end keeps them: one stored plan per id. */
export function fakeServiceStore(initial: Schedule[] = []) {
  const saved = new Map(initial.map((service) => [service.id, service]));
  const answers: FakeAnswers = {
    list_services: () =>
      [...saved.values()].map((service): ServiceSummary => ({
        id: service.id,
        name: service.name,
        item_count: service.items.length,
        updated_at: 1,
      })),
    load_service: ({ id }) => {
      const found = saved.get(id);
      if (!found) throw new Error(serviceNotFound(id));
      return found;
    },
    save_service: ({ schedule: service }) => {
      saved.set(service.id, service);
      return null;
    },
  };
  return { saved, answers };
}
