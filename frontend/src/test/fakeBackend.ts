// A scripted back end for the tests: answers every hydration command with a
// default, lets a test override one answer, hold one back, or fail it.
import { bridge, testTransport } from '../bridge';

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

export const DEFAULT_ANSWERS: Record<string, unknown> = {
  get_startup_status: { db_ok: true, db_path: '/data/quorvane_data.db', issues: [] },
  get_bible_versions: ['KJV', 'WEB'],
  load_schedule: { id: 'default', name: 'Sunday Service', items: [] },
  get_hymn_library: [],
  load_lt_templates: [],
  get_settings: null,
  get_props: [],
  list_services: [],
  get_app_data_dir: '/data',
  presentation_snapshot: { live: null, staged: null, settings: null, lower_third: null, props: [], revision: 0 },
  get_current_item: null,
  load_workspace: null,
  save_workspace: null,
  list_scenes: [],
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
  split_verse: (args: Record<string, unknown>) => [args.verse],
  send_live_item: (args: Record<string, unknown>) => args.item,
  stage_item: null,
  'plugin:event|emit': null,
  'plugin:media|base_url': 'http://127.0.0.1:1/test-token/',
};

/** Installs the default answers, then `overrides` (a function is called with the arguments). */
export function installFakeBackend(overrides: Record<string, unknown> = {}): void {
  const transport = testTransport();
  const answers = { ...DEFAULT_ANSWERS, ...overrides };
  for (const [cmd, answer] of Object.entries(answers)) {
    transport.handle(cmd, (args) => (typeof answer === 'function' ? answer(args) : answer));
  }
  // The shell sends an emitted window signal to every window, this one included, marked as a window's.
  transport.handle('plugin:event|emit', (args) => {
    bridge.deliver(String(args.event), args.payload, 'window');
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
