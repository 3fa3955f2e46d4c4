// The companion page: pairing, the live state at a glance with the control bar,
// and one screen per kind of content. Every text from the server is rendered as
// a React text node, never as markup.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { DisplayItem, JsonValue, RemoteMethodName, RemoteSnapshot, Verse } from '../generated/contract';
import type { CameraDeps } from './camera';
import { CameraScreen, browserCameraDeps } from './CameraScreen';
import {
  CommandError,
  DEVICE_NAME_KEY,
  holdsControl,
  type MethodPayload,
  type MethodResult,
  type RemoteClient,
} from './client';
import { errorSentence, noticeSentence, type Translate } from './texts';

type Tab = 'live' | 'scripture' | 'songs' | 'service' | 'slides' | 'timers' | 'lowerThirds' | 'camera';

interface Ctx {
  client: RemoteClient;
  t: Translate;
  snapshot: RemoteSnapshot;
  holding: boolean;
  /** False while the connection is down and a retry waits. */
  connected: boolean;
  cameraDeps: () => CameraDeps;
  run: <M extends RemoteMethodName>(
    method: M,
    payload: MethodPayload<M>,
    options?: { current?: boolean },
  ) => Promise<MethodResult<M> | undefined>;
}

/** One line describing a display item. */
export function describeItem(item: DisplayItem | null, t: Translate): string {
  if (!item) return t('nothing');
  switch (item.type) {
    case 'Verse':
      return `${item.data.book} ${item.data.chapter}:${item.data.verse} (${item.data.version})`;
    case 'Song':
      return `${item.data.title} — ${item.data.section_label}`;
    case 'CustomSlide':
      return `${item.data.presentation_name} ${item.data.slide_index + 1}/${item.data.slide_count}`;
    case 'Media':
      return item.data.name;
    case 'Timer':
      return item.data.label || item.data.timer_type;
    case 'Camera':
      return item.data.deviceId;
    case 'SceneComposition':
      return item.data.name;
  }
}

function itemBody(item: DisplayItem | null): string {
  if (item?.type === 'Verse') return item.data.text;
  if (item?.type === 'Song') return item.data.lines.join('\n');
  return '';
}

export function CompanionApp({
  client,
  t,
  cameraDeps,
}: {
  client: RemoteClient;
  t: Translate;
  /** The camera's browser parts; tests hand in fakes. */
  cameraDeps?: () => CameraDeps;
}) {
  const state = useSyncExternalStore(client.subscribe, client.getState);
  const browserDeps = useCallback(() => browserCameraDeps(client, defaultDeviceName), [client]);
  const [message, setMessage] = useState<string | null>(null);
  const run = useCallback<Ctx['run']>(
    async (method, payload, options) => {
      try {
        return await client.call(method, payload, options);
      } catch (error) {
        const failure = error instanceof CommandError ? error : new CommandError('internal_error', '');
        setMessage(errorSentence(t, failure.code, failure.message));
        return undefined;
      }
    },
    [client, t],
  );

  if (state.phase === 'need-code' || (!state.snapshot && state.phase !== 'waiting')) {
    return (
      <main className="qr-page">
        <h1>{t('title')}</h1>
        {state.phase === 'need-code' ? (
          <PairForm
            client={client}
            t={t}
            error={state.error && errorSentence(t, state.error.code, state.error.message)}
          />
        ) : (
          <p role="status">{t('connecting')}</p>
        )}
      </main>
    );
  }
  const snapshot = state.snapshot;
  const banner =
    state.phase === 'waiting' ? (
      <div className="qr-banner" role="status">
        {t('waiting', Math.ceil((state.retryInMs ?? 0) / 1000))}
      </div>
    ) : null;
  if (!snapshot) {
    return <main className="qr-page">{banner}</main>;
  }
  const ctx: Ctx = {
    client,
    t,
    snapshot,
    holding: holdsControl(snapshot, client.deviceId()),
    connected: state.phase === 'ready',
    cameraDeps: cameraDeps ?? browserDeps,
    run,
  };
  const notice = message ?? (state.notice === null ? null : noticeSentence(t, state.notice));
  return (
    <main className="qr-page">
      {banner}
      <ControlBar ctx={ctx} />
      {notice ? (
        <div className="qr-notice" role="alert">
          <span>{notice}</span>
          <button
            type="button"
            onClick={() => {
              setMessage(null);
              client.dismissNotice();
            }}
          >
            {t('dismiss')}
          </button>
        </div>
      ) : null}
      <Screens ctx={ctx} />
    </main>
  );
}

function PairForm({ client, t, error }: { client: RemoteClient; t: Translate; error: string | null }) {
  const [code, setCode] = useState('');
  const [name, setName] = useState(() => defaultDeviceName());
  return (
    <form
      className="qr-pair"
      onSubmit={(event) => {
        event.preventDefault();
        client.pair(code, name.trim() || defaultDeviceName());
      }}
    >
      <h2>{t('pairHeading')}</h2>
      <p>{t('pairHelp')}</p>
      {error ? (
        <p className="qr-error" role="alert">
          {error}
        </p>
      ) : null}
      <label>
        {t('pairCode')}
        <input
          name="code"
          value={code}
          autoFocus
          autoComplete="off"
          autoCapitalize="characters"
          onChange={(event) => setCode(event.target.value)}
        />
      </label>
      <label>
        {t('deviceName')}
        <input name="device" value={name} maxLength={64} onChange={(event) => setName(event.target.value)} />
      </label>
      <button type="submit" disabled={code.trim() === ''}>
        {t('pairButton')}
      </button>
    </form>
  );
}

/**
 * A name the phone gives itself until its user changes it: the platform the browser reports
 * and a short number, so the operator can tell two phones apart. Made once and kept, so the
 * phone keeps its name from one visit to the next.
 */
export function defaultDeviceName(random: () => number = Math.random): string {
  const storage = globalThis.localStorage;
  const stored = storage?.getItem(DEVICE_NAME_KEY);
  if (stored) return stored;
  const agent = globalThis.navigator?.userAgent ?? '';
  const platform = /iPad/.test(agent)
    ? 'iPad'
    : /iPhone/.test(agent)
      ? 'iPhone'
      : /Android/.test(agent)
        ? 'Android'
        : 'Phone';
  const name = `${platform} ${10 + Math.floor(random() * 90)}`;
  storage?.setItem(DEVICE_NAME_KEY, name);
  return name;
}

function ControlBar({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const controller = snapshot.controller_state;
  // The camera needs no control: a device that may only send its camera is not offered it.
  const permitted = Object.entries(snapshot.permissions).some(([name, allowed]) => allowed && name !== 'camera');
  const text = holding
    ? t('youControl')
    : controller.kind === 'held'
      ? t('heldBy', controller.device_name ?? '')
      : t('nobodyControls');
  return (
    <header className="qr-control">
      <span className="qr-control-state" data-testid="controller-state">
        {text}
      </span>
      {permitted && !holding ? (
        <button type="button" className="qr-primary" onClick={() => void run('remote.request_control', null)}>
          {t('takeControl')}
        </button>
      ) : null}
      {holding ? (
        <button type="button" onClick={() => void run('remote.release_control', null)}>
          {t('release')}
        </button>
      ) : null}
    </header>
  );
}

function Screens({ ctx }: { ctx: Ctx }) {
  const { t, snapshot } = ctx;
  const p = snapshot.permissions;
  const tabs = useMemo(() => {
    const list: [Tab, ReturnType<Translate>][] = [['live', t('tabLive')]];
    if (p.scripture) list.push(['scripture', t('tabScripture')]);
    if (p.song) list.push(['songs', t('tabSongs')]);
    if (p.presentation) {
      list.push(['service', t('tabService')], ['slides', t('tabSlides')], ['timers', t('tabTimers')]);
    }
    if (p.lower_third) list.push(['lowerThirds', t('tabLowerThirds')]);
    if (p.camera) list.push(['camera', t('tabCamera')]);
    return list;
  }, [p, t]);
  const [tab, setTab] = useState<Tab>('live');
  const shown = tabs.some(([id]) => id === tab) ? tab : 'live';
  return (
    <>
      {tabs.length > 1 ? (
        <nav className="qr-tabs" role="tablist">
          {tabs.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={id === shown} onClick={() => setTab(id)}>
              {label}
            </button>
          ))}
        </nav>
      ) : null}
      <section className="qr-screen">
        {shown === 'live' ? <LiveScreen ctx={ctx} /> : null}
        {shown === 'scripture' ? <ScriptureScreen ctx={ctx} /> : null}
        {shown === 'songs' ? <SongsScreen ctx={ctx} /> : null}
        {shown === 'service' ? <ServiceScreen ctx={ctx} /> : null}
        {shown === 'slides' ? <SlidesScreen ctx={ctx} /> : null}
        {shown === 'timers' ? <TimersScreen ctx={ctx} /> : null}
        {shown === 'lowerThirds' ? <LowerThirdsScreen ctx={ctx} /> : null}
        {shown === 'camera' ? (
          <CameraScreen client={ctx.client} t={t} connected={ctx.connected} makeDeps={ctx.cameraDeps} />
        ) : null}
      </section>
    </>
  );
}

function ItemCard({
  label,
  item,
  t,
  testId,
}: {
  label: string;
  item: DisplayItem | null;
  t: Translate;
  testId: string;
}) {
  const body = itemBody(item);
  return (
    <div className="qr-card" data-testid={testId}>
      <div className="qr-card-label">{label}</div>
      <div className="qr-card-title">{describeItem(item, t)}</div>
      {body ? <div className="qr-card-body">{body}</div> : null}
    </div>
  );
}

function verseRef(verse: Verse) {
  return { book: verse.book, chapter: verse.chapter, verse: verse.verse, version: verse.version };
}

function SearchForm({
  t,
  placeholder,
  onSearch,
}: {
  t: Translate;
  placeholder: string;
  onSearch: (query: string) => void;
}) {
  const [query, setQuery] = useState('');
  return (
    <form
      className="qr-search"
      onSubmit={(event) => {
        event.preventDefault();
        onSearch(query);
      }}
    >
      <input
        type="search"
        value={query}
        placeholder={placeholder}
        aria-label={t('search')}
        onChange={(event) => setQuery(event.target.value)}
      />
      <button type="submit">{t('search')}</button>
    </form>
  );
}

/** The two ways to put one thing on the output: staged, or straight on air. */
function StageAndGoLive({ t, put }: { t: Translate; put: (how: 'stage' | 'goLive') => Promise<unknown> }) {
  return (
    <>
      <button type="button" onClick={() => void put('stage')}>
        {t('stage')}
      </button>
      <button type="button" className="qr-primary" onClick={() => void put('goLive')}>
        {t('goLive')}
      </button>
    </>
  );
}

function Buttons({ children }: { children: ReactNode }) {
  return <div className="qr-buttons">{children}</div>;
}

function LiveScreen({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const live = snapshot.live_item;
  const p = snapshot.permissions;
  const liveVerse = live?.type === 'Verse' ? live.data : null;
  const step = (forward: boolean) => {
    if (liveVerse && p.scripture) {
      void run(forward ? 'bible.go_live_next' : 'bible.go_live_previous', verseRef(liveVerse), { current: true });
    } else {
      void run(forward ? 'display.stage_next' : 'display.stage_previous', null, { current: true });
    }
  };
  const canStep = liveVerse ? p.scripture : p.presentation;
  const hint = controlHint(snapshot, holding, t);
  return (
    <>
      <ItemCard label={t('live')} item={live} t={t} testId="live-item" />
      <ItemCard label={t('staged')} item={snapshot.staged_item} t={t} testId="staged-item" />
      {snapshot.blackout ? <div className="qr-flag">{t('blackoutOn')}</div> : null}
      {holding && (canStep || p.presentation) ? (
        <Buttons>
          {canStep ? (
            <>
              <button type="button" onClick={() => step(false)}>
                {t('previous')}
              </button>
              <button type="button" className="qr-primary" data-testid="next" onClick={() => step(true)}>
                {t('next')}
              </button>
            </>
          ) : null}
          {p.presentation ? (
            <>
              <button type="button" onClick={() => void run('display.go_live', null, { current: true })}>
                {t('goLive')}
              </button>
              <button type="button" onClick={() => void run('display.clear_live', null)}>
                {t('clear')}
              </button>
              <button type="button" onClick={() => void run('display.clear_all', null)}>
                {t('clearAll')}
              </button>
              <button
                type="button"
                aria-pressed={snapshot.blackout}
                onClick={() => void run('display.blackout', { on: !snapshot.blackout })}
              >
                {t('blackout')}
              </button>
              <button
                type="button"
                aria-pressed={snapshot.background_logo}
                onClick={() => void run('display.logo_toggle', null)}
              >
                {t('logo')}
              </button>
            </>
          ) : null}
        </Buttons>
      ) : null}
      {hint ? <p className="qr-hint">{hint}</p> : null}
    </>
  );
}

/** What this device can do next about control, or nothing while it holds control. */
function controlHint(snapshot: RemoteSnapshot, holding: boolean, t: Translate): string | null {
  if (!Object.values(snapshot.permissions).some(Boolean)) return t('viewerOnly');
  if (holding) return null;
  return t(snapshot.controller_state.kind === 'held' ? 'waitControlHint' : 'takeControlHint');
}

function Select<T extends string | number>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T | '';
  options: readonly T[];
  onChange: (value: T) => void;
}) {
  return (
    <label className="qr-field">
      {label}
      <select
        value={String(value)}
        onChange={(event) => {
          const found = options.find((option) => String(option) === event.target.value);
          if (found !== undefined) onChange(found);
        }}
      >
        <option value="" disabled>
          —
        </option>
        {options.map((option) => (
          <option key={String(option)} value={String(option)}>
            {String(option)}
          </option>
        ))}
      </select>
    </label>
  );
}

function ScriptureScreen({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const [version, setVersion] = useState(snapshot.active_bible_version);
  const [books, setBooks] = useState<string[]>([]);
  const [book, setBook] = useState('');
  const [chapters, setChapters] = useState<number[]>([]);
  const [chapter, setChapter] = useState<number | ''>('');
  const [verses, setVerses] = useState<number[]>([]);
  const [verse, setVerse] = useState<number | ''>('');
  const [results, setResults] = useState<Verse[] | null>(null);

  useEffect(() => {
    void run('bible.books', { version }).then((list) => setBooks(list ?? []));
  }, [run, version]);
  useEffect(() => {
    if (!book) return;
    void ctx.client
      .call('bible.chapters', { book, version })
      .then((list) => setChapters(list))
      .catch(() => setChapters([]));
  }, [ctx.client, book, version]);
  useEffect(() => {
    if (!book || chapter === '') return;
    void ctx.client
      .call('bible.verse_numbers', { book, chapter, version })
      .then((list) => setVerses(list))
      .catch(() => setVerses([]));
  }, [ctx.client, book, chapter, version]);

  const ref = book && chapter !== '' && verse !== '' ? { book, chapter, verse, version } : null;
  const act = async (method: 'bible.stage' | 'bible.go_live' | 'bible.add_to_service', target: Verse | typeof ref) => {
    if (target) await run(method, verseRef(target as Verse), { current: true });
  };
  const actions = (target: Verse | typeof ref) =>
    holding ? (
      <Buttons>
        <StageAndGoLive t={t} put={(how) => act(how === 'stage' ? 'bible.stage' : 'bible.go_live', target)} />
        <button type="button" onClick={() => void act('bible.add_to_service', target)}>
          {t('addToService')}
        </button>
      </Buttons>
    ) : null;

  return (
    <>
      <SearchForm
        t={t}
        placeholder={t('searchVerses')}
        onSearch={(query) =>
          void run('bible.search', { query, version }).then((found) => setResults(found?.results ?? []))
        }
      />
      {results ? (
        <ul className="qr-list">
          {results.length === 0 ? <li>{t('noResults')}</li> : null}
          {results.map((found) => (
            <li key={`${found.book}-${found.chapter}-${found.verse}`}>
              <div className="qr-card-title">
                {found.book} {found.chapter}:{found.verse}
              </div>
              <div className="qr-card-body">{found.text}</div>
              {actions(found)}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="qr-pickers">
        <Select label={t('version')} value={version} options={snapshot.bible_versions} onChange={setVersion} />
        <Select
          label={t('book')}
          value={book}
          options={books}
          onChange={(next) => {
            setBook(next);
            setChapter('');
            setVerse('');
          }}
        />
        <Select
          label={t('chapter')}
          value={chapter}
          options={chapters}
          onChange={(next) => {
            setChapter(next);
            setVerse('');
          }}
        />
        <Select label={t('verse')} value={verse} options={verses} onChange={setVerse} />
      </div>
      {ref ? actions(ref) : null}
    </>
  );
}

function SongsScreen({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const [found, setFound] = useState(snapshot.songs);
  const [open, setOpen] = useState<string | null>(null);
  return (
    <>
      <SearchForm
        t={t}
        placeholder={t('searchSongs')}
        onSearch={(query) =>
          void run('songs.search', { query, include_hymns: false }).then((list) => list && setFound(list))
        }
      />
      <ul className="qr-list">
        {found.length === 0 ? <li>{t('noResults')}</li> : null}
        {found.map((song) => (
          <li key={song.id}>
            <button
              type="button"
              className="qr-row"
              aria-expanded={open === song.id}
              onClick={() => setOpen(open === song.id ? null : song.id)}
            >
              {song.title}
            </button>
            {open === song.id ? (
              <div className="qr-sections">
                {song.section_labels.map((label, index) => (
                  <div key={index} className="qr-section">
                    <span>{label}</span>
                    {holding ? (
                      <StageAndGoLive
                        t={t}
                        put={(method) =>
                          run(
                            method === 'stage' ? 'song.stage' : 'song.go_live',
                            { song_id: song.id, section_index: index, style: null },
                            { current: true },
                          )
                        }
                      />
                    ) : null}
                  </div>
                ))}
              </div>
            ) : null}
          </li>
        ))}
      </ul>
    </>
  );
}

function ServiceScreen({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const liveText = JSON.stringify(snapshot.live_item);
  return (
    <>
      <h2 className="qr-heading">{snapshot.active_service?.name ?? t('noService')}</h2>
      <ol className="qr-list">
        {snapshot.schedule_entries.map((entry) => (
          <li key={entry.id} aria-current={JSON.stringify(entry.item) === liveText ? 'true' : undefined}>
            {describeItem(entry.item, t)}
          </li>
        ))}
      </ol>
      {holding && snapshot.schedule_entries.length > 0 ? (
        <Buttons>
          <button type="button" onClick={() => void run('display.stage_previous', null, { current: true })}>
            {t('previous')}
          </button>
          <button type="button" onClick={() => void run('display.stage_next', null, { current: true })}>
            {t('next')}
          </button>
          <button
            type="button"
            className="qr-primary"
            onClick={() => void run('display.go_live', null, { current: true })}
          >
            {t('goLive')}
          </button>
        </Buttons>
      ) : null}
    </>
  );
}

function SlidesScreen({ ctx }: { ctx: Ctx }) {
  const { t, holding, run } = ctx;
  const [decks, setDecks] = useState<MethodResult<'studio.list'> | null>(null);
  useEffect(() => {
    void run('studio.list', null).then((list) => setDecks(list ?? []));
  }, [run]);
  if (!decks) return <p role="status">{t('connecting')}</p>;
  if (decks.length === 0) return <p>{t('noSlides')}</p>;
  return (
    <>
      {decks.map((deck) => (
        <div key={deck.id} className="qr-deck">
          <h2 className="qr-heading">{deck.name}</h2>
          <ol className="qr-list">
            {deck.slides.map((slide) => (
              <li key={slide.index} className="qr-section">
                <span>{slide.title}</span>
                {holding ? (
                  <StageAndGoLive
                    t={t}
                    put={(method) =>
                      run(
                        method === 'stage' ? 'studio.stage' : 'studio.go_live',
                        { presentation_id: deck.id, slide_index: slide.index },
                        { current: true },
                      )
                    }
                  />
                ) : null}
              </li>
            ))}
          </ol>
        </div>
      ))}
    </>
  );
}

function TimersScreen({ ctx }: { ctx: Ctx }) {
  const { t, holding, run } = ctx;
  const [type, setType] = useState<'countdown' | 'countup' | 'clock'>('countdown');
  const [minutes, setMinutes] = useState('5');
  const [label, setLabel] = useState('');
  const payload = () => {
    const count = Math.round(Number(minutes) * 60);
    return {
      timer_type: type,
      duration_secs: type === 'countdown' && Number.isFinite(count) && count > 0 ? count : null,
      label: label.trim() || null,
    };
  };
  const names = { countdown: t('countdown'), countup: t('countUp'), clock: t('clock') };
  return (
    <>
      <div className="qr-pickers">
        <label className="qr-field">
          {t('tabTimers')}
          <select value={type} onChange={(event) => setType(event.target.value as typeof type)}>
            {(['countdown', 'countup', 'clock'] as const).map((kind) => (
              <option key={kind} value={kind}>
                {names[kind]}
              </option>
            ))}
          </select>
        </label>
        {type === 'countdown' ? (
          <label className="qr-field">
            {t('minutes')}
            <input inputMode="decimal" value={minutes} onChange={(event) => setMinutes(event.target.value)} />
          </label>
        ) : null}
        <label className="qr-field">
          {t('timerLabel')}
          <input value={label} maxLength={80} onChange={(event) => setLabel(event.target.value)} />
        </label>
      </div>
      {holding ? (
        <Buttons>
          <StageAndGoLive
            t={t}
            put={(how) => run(how === 'stage' ? 'timer.stage' : 'timer.go_live', payload(), { current: true })}
          />
          <button type="button" onClick={() => void run('timer.toggle', null)}>
            {t('startStop')}
          </button>
        </Buttons>
      ) : null}
    </>
  );
}

function LowerThirdsScreen({ ctx }: { ctx: Ctx }) {
  const { t, snapshot, holding, run } = ctx;
  const [kind, setKind] = useState<'Nameplate' | 'FreeText'>('Nameplate');
  const [name, setName] = useState('');
  const [title, setTitle] = useState('');
  const [text, setText] = useState('');
  const [templateId, setTemplateId] = useState(snapshot.lt_templates[0]?.id ?? '');
  const data: JsonValue = kind === 'Nameplate' ? { name, title } : { text };
  return (
    <>
      <div className="qr-pickers">
        <label className="qr-field">
          {t('template')}
          <select value={templateId} onChange={(event) => setTemplateId(event.target.value)}>
            {snapshot.lt_templates.map((template) => (
              <option key={template.id} value={template.id}>
                {template.name || template.id}
              </option>
            ))}
          </select>
        </label>
        <label className="qr-field">
          {t('text')}
          <select value={kind} onChange={(event) => setKind(event.target.value as typeof kind)}>
            <option value="Nameplate">{t('nameplate')}</option>
            <option value="FreeText">{t('freeText')}</option>
          </select>
        </label>
        {kind === 'Nameplate' ? (
          <>
            <label className="qr-field">
              {t('name')}
              <input value={name} onChange={(event) => setName(event.target.value)} />
            </label>
            <label className="qr-field">
              {t('role')}
              <input value={title} onChange={(event) => setTitle(event.target.value)} />
            </label>
          </>
        ) : (
          <label className="qr-field">
            {t('text')}
            <input value={text} onChange={(event) => setText(event.target.value)} />
          </label>
        )}
      </div>
      {holding ? (
        <Buttons>
          <button
            type="button"
            className="qr-primary"
            onClick={() =>
              void run('lower_third.show', {
                kind,
                data,
                // The chosen template by id; an empty one when it is gone.
                template: {},
                template_id: templateId || null,
                scroll: null,
              })
            }
          >
            {t('show')}
          </button>
          <button type="button" onClick={() => void run('lower_third.hide', null)}>
            {t('hide')}
          </button>
        </Buttons>
      ) : null}
    </>
  );
}
