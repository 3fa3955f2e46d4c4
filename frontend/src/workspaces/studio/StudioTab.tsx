// The presentations workspace: the deck list (search, sort, view, favourites), the
// selected deck's slides to stage, send live or plan, and the doors to the slide
// editor. The library is the back end's; this tab keeps the console's copy in step.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import type { CustomPresentation, PrayerGuide } from '../../generated/contract';
import { openSlideEditor } from '../../editor/SlideEditorHost';
import { runAction } from '../../shell/actions';
import { shortcutOf } from '../../shell/keyTable';
import { buildCustomSlideItem } from '../../slides/customSlideItem';
import { presentation_preflight } from '../../slides/preflight';
import { SlidePreview } from '../../views/audience/SlidePreview';
import { invoke, messageOf, type PresentationSummary } from '../../store/backend';
import { setDragItem } from '../../store/drag';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button, IconButton } from '../../ui/components/Button';
import { SearchInput } from '../../ui/components/SearchInput';
import { chooseOneFile, type FileFilter } from '../../ui/dialogs/chooseFile';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { doorsOf, type ItemDoors, type WorkspaceItemProps } from '../itemDoors';
import { AiDeckDialog } from './AiDeckDialog';
import { CloudPresentationsDialog } from './cloud/CloudPresentationsDialog';
import { PRAYER_FILE_FILTER, PrayerImportDialog } from './PrayerImportDialog';
import { importPptxDeck, PPTX_FILE_FILTER } from './pptxImport';
import {
  afterEditorSaved,
  arrangeDecks,
  createBlankDeck,
  deckMatches,
  decksToPreload,
  deleteDeck,
  duplicateDeck,
  fetchDeck,
  loadDeck,
  preloadDecks,
  reloadDecks,
  readLibraryPrefs,
  shareDeckSlides,
  toggleFavorite,
  updatedAgo,
  writeLibraryPrefs,
  type DeckSort,
  type DeckView,
  type LibraryPrefs,
} from './studioLibrary';
import '../library.css';
import './studio.css';

type Slides = CustomPresentation['slides'];

function useUpdatedText(): (updatedAt: number) => string {
  const t = useT();
  const { locale } = useLocale();
  // One formatter per locale: building one per deck and render is slow with hundreds of decks.
  const dates = useMemo(
    () => new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }),
    [locale],
  );
  return (updatedAt) => {
    const ago = updatedAgo(updatedAt, Date.now());
    switch (ago.key) {
      case 'unavailable':
        return t('studio.updated.unavailable');
      case 'justNow':
        return t('studio.updated.justNow');
      case 'minutes':
        return t('studio.updated.minutes', { count: ago.count });
      case 'hours':
        return t('studio.updated.hours', { count: ago.count });
      case 'days':
        return t('studio.updated.days', { count: ago.count });
      default:
        return t('studio.updated.date', {
          date: dates.format(ago.date),
        });
    }
  };
}

export default function StudioTab(props: WorkspaceItemProps) {
  const t = useT();
  const { locale } = useLocale();
  const { onStage, onLive, onAddToSchedule } = props;
  const doors = useMemo(() => doorsOf({ onStage, onLive, onAddToSchedule }), [onStage, onLive, onAddToSchedule]);
  const store = useConsoleShallow((state) => ({
    list: state.studioList,
    slides: state.studioSlides,
    changes: state.studioDeckChanges,
    selectedId: state.expandedStudioPresId,
    appDataDir: state.appDataDir,
  }));
  const [query, setQuery] = useState('');
  const [prefs, setPrefs] = useState<LibraryPrefs>(readLibraryPrefs);
  const [loaded, setLoaded] = useState<Record<string, CustomPresentation>>({});
  const [loading, setLoading] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [duplicating, setDuplicating] = useState(false);
  const [deleting, setDeleting] = useState<PresentationSummary | null>(null);
  const [importing, setImporting] = useState<'prayer' | 'pptx' | 'cloud' | null>(null);
  const [prayerGuide, setPrayerGuide] = useState<PrayerGuide | null>(null);
  const [aiOpen, setAiOpen] = useState(false);
  const [cloudOpen, setCloudOpen] = useState(false);
  const selecting = useRef<string | null>(null);
  const loadedNow = useRef(loaded);
  loadedNow.current = loaded;
  const reloading = useRef(new Set<string>());
  const seenChanges = useRef(store.changes);
  const updatedText = useUpdatedText();

  // Every deck stays listed and a search only hides the ones it leaves out, so clearing
  // it shows them again without building them anew.
  const arranged = useMemo(
    () => arrangeDecks(store.list, '', prefs.sort, prefs.favorites, locale),
    [store.list, prefs.sort, prefs.favorites, locale],
  );
  const matching = useMemo(() => {
    const matches = deckMatches(query, locale);
    return new Set(arranged.filter(matches).map((deck) => deck.id));
  }, [arranged, query, locale]);
  const favorites = useMemo(() => new Set(prefs.favorites), [prefs.favorites]);
  const totalSlides = store.list.reduce((sum, deck) => sum + deck.slide_count, 0);
  const selected = store.list.find((deck) => deck.id === store.selectedId) ?? null;

  // The first thumbnails load with the list; a load overtaken by a newer list is dropped.
  useEffect(() => {
    const ids = decksToPreload(store.list, loadedNow.current);
    if (ids.length === 0) return;
    let overtaken = false;
    const changesBefore = consoleStore.getState().studioDeckChanges;
    void preloadDecks(ids).then((read) => {
      // A deck another window saved meanwhile may have been read before that save.
      const changes = consoleStore.getState().studioDeckChanges;
      const decks = read.filter((deck) => changes[deck.id] === changesBefore[deck.id]);
      if (overtaken || decks.length === 0) return;
      for (const deck of decks) consoleStore.getState().setStudioSlides(deck.id, deck.slides);
      setLoaded((known) => ({ ...Object.fromEntries(decks.map((deck) => [deck.id, deck])), ...known }));
    });
    return () => {
      overtaken = true;
    };
  }, [store.list]);

  const changePrefs = (next: LibraryPrefs) => {
    setPrefs(next);
    writeLibraryPrefs(next);
  };
  const keepLoaded = (deck: CustomPresentation) => setLoaded((known) => ({ ...known, [deck.id]: deck }));
  const forgetLoaded = (id: string) =>
    setLoaded((known) => {
      if (!Object.hasOwn(known, id)) return known;
      const rest = { ...known };
      delete rest[id];
      return rest;
    });
  const isSelected = (id: string) => consoleStore.getState().expandedStudioPresId === id;
  /** The selected deck's slides give way to the loading line until the deck is read again. */
  const startLoading = (id: string) => {
    selecting.current = id;
    setLoadError(null);
    setLoading(id);
  };
  /** A deck read again: kept, or, when it is still the one selected, its failure shown instead of its slides. */
  const settle = (id: string, deck: CustomPresentation | string, shown: boolean) => {
    if (typeof deck !== 'string') keepLoaded(deck);
    else if (shown && selecting.current === id) setLoadError(t('studio.details.loadFailed', { error: deck }));
    if (shown && selecting.current === id) setLoading(null);
  };

  const select = async (id: string) => {
    consoleStore.getState().setExpandedStudioPresId(id);
    setLoadError(null);
    if (loaded[id]) return;
    startLoading(id);
    settle(id, await fetchDeck(id), true);
  };

  /**
   * Another window saved the deck: the copy held here is old (its theme too), so it
   * goes and is read again; a read overtaken by a later save is read once more.
   */
  const reload = async (id: string) => {
    if (reloading.current.has(id)) return;
    const shown = isSelected(id);
    if (!shown && !Object.hasOwn(loadedNow.current, id)) return;
    reloading.current.add(id);
    forgetLoaded(id);
    if (shown) startLoading(id);
    const changeOf = () => consoleStore.getState().studioDeckChanges[id];
    let deck: CustomPresentation | string;
    for (;;) {
      const change = changeOf();
      deck = await fetchDeck(id, () => changeOf() === change);
      if (changeOf() === change) break;
    }
    reloading.current.delete(id);
    settle(id, deck, shown);
  };
  const reloadNow = useRef(reload);
  reloadNow.current = reload;
  useEffect(() => {
    const seen = seenChanges.current;
    seenChanges.current = store.changes;
    for (const [id, count] of Object.entries(store.changes)) if (seen[id] !== count) void reloadNow.current(id);
  }, [store.changes]);

  const edit = (deck: CustomPresentation) =>
    openSlideEditor(deck, (saved) => {
      if (!saved) return;
      // What the editor opened with is not what it saved: nothing stages it again.
      forgetLoaded(deck.id);
      const shown = isSelected(deck.id);
      if (shown) startLoading(deck.id);
      void afterEditorSaved(deck.id).then((fresh) => settle(deck.id, fresh, shown));
    });
  const openEditor = async (id: string) => {
    const deck = await loadDeck(id, 'Failed to open presentation: ');
    if (deck) {
      keepLoaded(deck);
      edit(deck);
    }
  };
  const createNew = async () => {
    if (creating) return;
    setCreating(true);
    const deck = await createBlankDeck();
    setCreating(false);
    if (deck) {
      keepLoaded(deck);
      edit(deck);
    }
  };

  const toast = (text: string) => consoleStore.getState().setToast(text);
  /** Decks the workspace has just stored: listed again and their slides told in every window, kept here. */
  const adopt = async (decks: CustomPresentation[]) => {
    await reloadDecks();
    for (const deck of decks) consoleStore.getState().setStudioSlides(deck.id, deck.slides);
    setLoaded((known) => ({ ...known, ...Object.fromEntries(decks.map((deck) => [deck.id, deck])) }));
    if (decks.length > 0) consoleStore.getState().setExpandedStudioPresId(decks[0].id);
    for (const deck of decks) await shareDeckSlides(deck);
  };

  /** One import at a time; a failure is shown as the import's sentence and given back, null on success. */
  const runImport = async (kind: 'prayer' | 'pptx' | 'cloud', work: () => Promise<void>): Promise<string | null> => {
    if (importing) return t('studio.cloud.busy');
    setImporting(kind);
    try {
      await work();
      return null;
    } catch (error) {
      const failure = t(`studio.${kind}.importFailed`, { error: messageOf(error) });
      toast(failure);
      return failure;
    } finally {
      setImporting(null);
    }
  };
  /** One file import: the file asked for, then `work` on it. */
  const importFile = (kind: 'prayer' | 'pptx', filter: FileFilter, work: (path: string) => Promise<void>) =>
    runImport(kind, async () => {
      const path = await chooseOneFile(t(`studio.${kind}.choose`), filter);
      if (path !== null) await work(path);
    });
  const importPrayer = () =>
    importFile('prayer', PRAYER_FILE_FILTER, async (path) => {
      toast(t('studio.prayer.reading'));
      const guide = await invoke('import_prayer_docx', { path, version: consoleStore.getState().bibleVersion });
      toast(
        t(guide.days.length === 1 ? 'studio.prayer.foundOne' : 'studio.prayer.found', { count: guide.days.length }),
      );
      setPrayerGuide(guide);
    });
  const importPowerPoint = () =>
    importFile('pptx', PPTX_FILE_FILTER, async (path) => {
      toast(t('studio.pptx.rendering'));
      const deck = await importPptxDeck(path);
      await adopt([deck]);
      toast(t('studio.pptx.imported', { count: deck.slides.length }));
    });
  /** A deck the Dashboard dialog made: stored (an update under its local id), listed and selected. */
  const syncCloudDeck = (deck: CustomPresentation) =>
    runImport('cloud', async () => {
      await invoke('save_studio_presentation', { presentation: deck });
      await adopt([deck]);
      toast(t('studio.cloud.synced', { name: deck.name }));
    });
  const openCloud = () => {
    setCloudOpen(true);
    return Promise.resolve();
  };

  const duplicate = async (id: string) => {
    if (duplicating) return;
    setDuplicating(true);
    const source = loaded[id] ?? (await loadDeck(id, 'Could not duplicate presentation: '));
    const copy = source ? await duplicateDeck(source) : null;
    setDuplicating(false);
    if (copy) {
      keepLoaded(copy);
      consoleStore.getState().setExpandedStudioPresId(copy.id);
    }
  };

  // The entries' actions keep one identity, so an entry whose deck did not change is not drawn again.
  const selectDeck = useLatest((id: string) => void select(id));
  const favoriteDeck = useLatest((id: string) => changePrefs(toggleFavorite(prefs, id)));
  const editDeck = useLatest((id: string) => void openEditor(id));
  const closeDetails = useLatest(() => consoleStore.getState().setExpandedStudioPresId(null));
  const editSelected = useLatest(() => {
    if (selected) void openEditor(selected.id);
  });
  const duplicateSelected = useLatest(() => {
    if (selected) void duplicate(selected.id);
  });
  const deleteSelected = useLatest(() => setDeleting(selected));

  return (
    <div className="qv-studio" data-testid="studio-tab">
      <header className="qv-lib-header">
        <div>
          <h1 className="qv-lib-title">{t('studio.header.title')}</h1>
          <p className="qv-lib-muted">{t('studio.header.counts', { decks: store.list.length, slides: totalSlides })}</p>
        </div>
        <div className="qv-lib-row">
          <Button loading={creating} onClick={() => void createNew()} data-testid="studio-new">
            {t('studio.new')}
          </Button>
          <Button variant="ghost" onClick={() => setAiOpen(true)} data-testid="studio-ai">
            {t('studio.ai.open')}
          </Button>
          {(
            [
              ['cloud', openCloud],
              ['prayer', importPrayer],
              ['pptx', importPowerPoint],
            ] as const
          ).map(([kind, start]) => (
            <Button
              key={kind}
              variant="ghost"
              loading={importing === kind}
              disabled={importing !== null}
              title={t(`studio.${kind}.tooltip`)}
              onClick={() => void start()}
              data-testid={`studio-${kind}`}
            >
              {t(`studio.${kind}.open`)}
            </Button>
          ))}
        </div>
      </header>
      <div className="qv-lib-row">
        <SearchInput
          className="qv-lib-search"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder={t('studio.search')}
          aria-label={t('studio.search')}
        />
        <select
          className="qv-input qv-studio-sort"
          aria-label={t('studio.sort.label')}
          value={prefs.sort}
          onChange={(event) => changePrefs({ ...prefs, sort: event.target.value as DeckSort })}
        >
          <option value="updated">{t('studio.sort.updated')}</option>
          <option value="name">{t('studio.sort.name')}</option>
          <option value="slides">{t('studio.sort.slides')}</option>
        </select>
        <IconButton
          icon="layers"
          label={t('studio.view.grid')}
          active={prefs.view === 'grid'}
          aria-pressed={prefs.view === 'grid'}
          onClick={() => changePrefs({ ...prefs, view: 'grid' })}
        />
        <IconButton
          icon="logs"
          label={t('studio.view.list')}
          active={prefs.view === 'list'}
          aria-pressed={prefs.view === 'list'}
          onClick={() => changePrefs({ ...prefs, view: 'list' })}
        />
      </div>
      <div className="qv-studio-body">
        <section className="qv-studio-library" aria-label={t('studio.header.title')}>
          {matching.size === 0 &&
            (query.trim() ? (
              <div className="qv-studio-empty" role="status">
                <strong>{t('studio.empty.match')}</strong>
                <p className="qv-lib-muted">{t('studio.empty.matchDesc')}</p>
              </div>
            ) : (
              <div className="qv-studio-empty" role="status">
                <strong>{t('studio.empty.title')}</strong>
                <p className="qv-lib-muted">{t('studio.empty.desc')}</p>
                <Button loading={creating} onClick={() => void createNew()}>
                  {t('studio.empty.new')}
                </Button>
              </div>
            ))}
          {matching.size > 0 && (
            <p className="qv-lib-muted">
              {t(matching.size === 1 ? 'studio.caption.one' : 'studio.caption.many', { count: matching.size })}
              {query.trim() ? t('studio.caption.matching') : ''}
            </p>
          )}
          {arranged.length > 0 && (
            <ul className={`qv-studio-decks is-${prefs.view}`} data-testid="studio-decks">
              {arranged.map((deck) => (
                <DeckEntry
                  key={deck.id}
                  deck={deck}
                  hidden={!matching.has(deck.id)}
                  selected={deck.id === store.selectedId}
                  favorite={favorites.has(deck.id)}
                  slides={(store.slides[deck.id] ?? loaded[deck.id]?.slides) as Slides | undefined}
                  theme={loaded[deck.id]?.theme ?? null}
                  view={prefs.view}
                  appDataDir={store.appDataDir}
                  updated={updatedText(deck.updated_at)}
                  onSelect={selectDeck}
                  onFavorite={favoriteDeck}
                  onEdit={editDeck}
                />
              ))}
            </ul>
          )}
        </section>
        <aside className="qv-studio-details" aria-label={t('studio.details.label')}>
          {!selected ? (
            <div className="qv-studio-empty">
              <strong>{t('studio.details.none')}</strong>
              <p className="qv-lib-muted">{t('studio.details.noneDesc')}</p>
            </div>
          ) : (
            <DeckDetails
              summary={selected}
              deck={loaded[selected.id] ?? null}
              slides={(store.slides[selected.id] ?? loaded[selected.id]?.slides) as Slides | undefined}
              loading={loading === selected.id}
              loadError={loadError}
              appDataDir={store.appDataDir}
              updated={updatedText(selected.updated_at)}
              doors={doors}
              onClose={closeDetails}
              onEdit={editSelected}
              duplicating={duplicating}
              onDuplicate={duplicateSelected}
              onDelete={deleteSelected}
            />
          )}
        </aside>
      </div>
      <AiDeckDialog
        open={aiOpen}
        onClose={() => setAiOpen(false)}
        onCreated={async (deck) => {
          await adopt([deck]);
          toast(t('studio.ai.created', { count: deck.slides.length }));
          edit(deck);
        }}
      />
      <CloudPresentationsDialog
        open={cloudOpen}
        onClose={() => setCloudOpen(false)}
        local={store.list}
        onSync={syncCloudDeck}
      />
      {prayerGuide && (
        <PrayerImportDialog
          guide={prayerGuide}
          onClose={() => setPrayerGuide(null)}
          onCreated={async (decks) => {
            await adopt(decks);
            toast(
              t(decks.length === 1 ? 'studio.prayer.createdOne' : 'studio.prayer.created', { count: decks.length }),
            );
            setPrayerGuide(null);
          }}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('studio.delete.title', { name: deleting?.name ?? '' })}
        description={t('studio.delete.desc')}
        confirmLabel={t('studio.delete.confirm')}
        confirmVariant="live"
        onClose={() => setDeleting(null)}
        onConfirm={async () => {
          if (!deleting) return;
          const id = deleting.id;
          // A refused delete keeps the question open and removes nothing.
          if (!(await deleteDeck(id))) throw new Error('delete refused');
          forgetLoaded(id);
          changePrefs({ ...prefs, favorites: prefs.favorites.filter((known) => known !== id) });
        }}
      />
    </div>
  );
}

/** One function for good that calls the latest `action`. */
function useLatest<A extends unknown[]>(action: (...args: A) => void): (...args: A) => void {
  const latest = useRef(action);
  latest.current = action;
  return useCallback((...args: A) => latest.current(...args), []);
}

type Theme = CustomPresentation['theme'] | null;

interface DeckEntryProps {
  deck: PresentationSummary;
  /** Left out by the search: not shown, focused or read out. */
  hidden: boolean;
  selected: boolean;
  favorite: boolean;
  slides: Slides | undefined;
  theme: Theme;
  view: DeckView;
  appDataDir: string | null;
  /** How long ago the deck was saved, as shown. */
  updated: string;
  onSelect(id: string): void;
  onFavorite(id: string): void;
  onEdit(id: string): void;
}

/** The same deck summary: the list read again gives new objects for unchanged decks. */
const sameDeck = (a: PresentationSummary, b: PresentationSummary) =>
  a === b ||
  (a.id === b.id &&
    a.name === b.name &&
    a.slide_count === b.slide_count &&
    a.version === b.version &&
    a.updated_at === b.updated_at);

function sameEntry<P extends { deck: PresentationSummary }>(a: P, b: P): boolean {
  for (const key of Object.keys(a) as (keyof P)[]) {
    if (key === 'deck' ? !sameDeck(a.deck, b.deck) : !Object.is(a[key], b[key])) return false;
  }
  return true;
}

/** One deck of the list; a deck can be dragged to Up Next once its slides are known. */
const DeckEntry = memo(function DeckEntry({ hidden, ...card }: DeckEntryProps) {
  const t = useT();
  const { deck, slides, theme, selected } = card;
  const draggable = Boolean(slides && slides.length > 0);
  const onDragStart = (event: DragEvent) => {
    if (slides && slides.length > 0) setDragItem(event, buildCustomSlideItem(deck, slides, 0, theme));
  };
  return (
    <li
      className={`qv-studio-deck${selected ? ' is-current' : ''}`}
      hidden={hidden}
      draggable={draggable}
      title={draggable ? t('studio.dragHint') : undefined}
      onDragStart={onDragStart}
    >
      <DeckCard {...card} />
    </li>
  );
}, sameEntry);

/** The entry's contents, left alone when only the search shows or hides the entry. */
const DeckCard = memo(function DeckCard({
  deck,
  selected,
  favorite,
  slides,
  theme,
  view,
  appDataDir,
  updated,
  onSelect,
  onFavorite,
  onEdit,
}: Omit<DeckEntryProps, 'hidden'>) {
  const t = useT();
  const favoriteLabel = t(favorite ? 'studio.favorite.remove' : 'studio.favorite.add');
  return (
    <>
      <button type="button" className="qv-studio-deck-open" aria-pressed={selected} onClick={() => onSelect(deck.id)}>
        {slides && slides.length > 0 ? (
          <SlidePreview
            slide={slides[0]}
            theme={theme}
            appDataDir={appDataDir}
            width={view === 'grid' ? 200 : 96}
            height={view === 'grid' ? 112 : 54}
          />
        ) : (
          <span className="qv-studio-thumb-empty">{deck.name}</span>
        )}
        <span className="qv-studio-deck-name">{deck.name}</span>
        {view === 'grid' && (
          <span className="qv-lib-muted">
            {t(deck.slide_count === 1 ? 'studio.slides.one' : 'studio.slides.many', { count: deck.slide_count })}
          </span>
        )}
        <span className="qv-lib-muted">{updated}</span>
      </button>
      <div className="qv-lib-row">
        <Button
          variant="bare"
          size="sm"
          aria-pressed={favorite}
          aria-label={favoriteLabel}
          title={favoriteLabel}
          onClick={() => onFavorite(deck.id)}
        >
          {favorite ? '★' : '☆'}
        </Button>
        <Button
          variant="ghost"
          size="sm"
          aria-label={`${t('studio.editLabel')}: ${deck.name}`}
          title={t('studio.editLabel')}
          onClick={() => onEdit(deck.id)}
        >
          {t('studio.edit')}
        </Button>
      </div>
    </>
  );
}, sameEntry);

/** The selected deck; a search keystroke leaves it alone. */
const DeckDetails = memo(function DeckDetails({
  summary,
  deck,
  slides,
  loading,
  loadError,
  appDataDir,
  updated,
  doors,
  onClose,
  onEdit,
  duplicating,
  onDuplicate,
  onDelete,
}: {
  summary: PresentationSummary;
  deck: CustomPresentation | null;
  slides: Slides | undefined;
  loading: boolean;
  loadError: string | null;
  appDataDir: string | null;
  updated: string;
  doors: ItemDoors;
  onClose(): void;
  onEdit(): void;
  duplicating: boolean;
  onDuplicate(): void;
  onDelete(): void;
}) {
  const t = useT();
  const item = (index: number) => buildCustomSlideItem(summary, slides ?? [], index, deck?.theme ?? null);
  return (
    <div className="qv-studio-details-body" data-testid="studio-details">
      <div className="qv-lib-header">
        <div>
          <h2 className="qv-lib-title">{summary.name}</h2>
          <p className="qv-lib-muted">{t('studio.details.counts', { count: summary.slide_count, updated })}</p>
        </div>
        <IconButton icon="close" label={t('studio.details.close')} onClick={onClose} />
      </div>
      <div className="qv-lib-row">
        <Button onClick={onEdit}>{t('studio.details.openEditor')}</Button>
        <Button
          variant="stage-outline"
          icon="calendar"
          data-testid="studio-add-deck"
          disabled={!slides || slides.length === 0}
          title={`${t('key.addToPlan')} (${shortcutOf('addToPlan')})`}
          onClick={() => void runAction('addToPlan', 'button', item(0))}
        >
          {t('studio.details.addDeck')}
        </Button>
        <Button variant="ghost" loading={duplicating} onClick={onDuplicate}>
          {t('studio.details.duplicate')}
        </Button>
      </div>
      <PreflightSummary slides={slides ?? []} />
      <h3>{t('studio.details.slides')}</h3>
      <p className="qv-lib-muted">{t('studio.details.hint')}</p>
      {loading ? (
        <p role="status">{t('studio.details.loading')}</p>
      ) : loadError ? (
        <p role="alert">{loadError}</p>
      ) : (
        <ol className="qv-studio-slides">
          {(slides ?? []).map((slide, index) => (
            <li
              key={slide.id || index}
              className="qv-studio-slide"
              draggable
              title={t('studio.dragHint')}
              onDragStart={(event) => setDragItem(event, item(index))}
            >
              <button
                type="button"
                className="qv-studio-slide-thumb"
                aria-label={`${t('studio.slide.stage')} ${index + 1}`}
                onClick={() => void doors.onStage(item(index))}
              >
                <SlidePreview
                  slide={slide}
                  theme={deck?.theme ?? null}
                  appDataDir={appDataDir}
                  width={160}
                  height={90}
                />
              </button>
              <div className="qv-lib-row">
                <span className="qv-lib-muted">{index + 1}</span>
                <Button
                  variant="stage-outline"
                  size="xs"
                  title={t('studio.slide.stage')}
                  onClick={() => void doors.onStage(item(index))}
                >
                  {t('studio.slide.stageShort')}
                </Button>
                <Button
                  variant="live-outline"
                  size="xs"
                  title={t('studio.slide.live')}
                  onClick={() => void doors.onLive(item(index))}
                >
                  {t('studio.slide.liveShort')}
                </Button>
                <IconButton
                  icon="calendar"
                  label={t('studio.slide.plan')}
                  onClick={() => void doors.onAddToSchedule(item(index))}
                />
              </div>
            </li>
          ))}
        </ol>
      )}
      <Button variant="live-outline" icon="trash" onClick={onDelete}>
        {t('studio.delete.confirm')}
      </Button>
    </div>
  );
});

function PreflightSummary({ slides }: { slides: Slides }) {
  const t = useT();
  const issues = useMemo(() => presentation_preflight({ slides }), [slides]);
  if (issues.length === 0) return <p className="qv-studio-preflight is-ready">{t('studio.preflight.ready')}</p>;
  return (
    <details className="qv-studio-preflight">
      <summary>
        {t(issues.length === 1 ? 'studio.preflight.one' : 'studio.preflight.many', { count: issues.length })}{' '}
        {t('studio.preflight.details')}
      </summary>
      <ul>
        {issues.slice(0, 5).map((issue, index) => (
          <li key={index} className={`is-${issue.severity}`}>
            {issue.message}
          </li>
        ))}
      </ul>
      {issues.length > 5 && <p className="qv-lib-muted">{t('studio.preflight.more', { count: issues.length - 5 })}</p>}
    </details>
  );
}
