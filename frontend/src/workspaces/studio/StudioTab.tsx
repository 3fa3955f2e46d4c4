// The presentations workspace: the deck list (search, sort, view, favourites), the
// selected deck's slides to stage, send live or plan, and the doors to the slide
// editor. The library is the back end's; this tab keeps the console's copy in step.
import { useMemo, useState } from 'react';
import type { CustomPresentation } from '../../generated/contract';
import type { PresentationSummary } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { VirtualGrid } from '../../ui/components/VirtualGrid';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useLocale, useT } from '../../ui/i18n/LocaleProvider';
import { doorsOf, type WorkspaceItemProps } from '../itemDoors';
import { AiDeckDialog } from './AiDeckDialog';
import { CloudPresentationsDialog } from './cloud/CloudPresentationsDialog';
import { DeckDetails } from './DeckDetails';
import { DeckEntry, type Slides } from './DeckEntry';
import { PrayerImportDialog } from './PrayerImportDialog';
import { LibraryFilters, StudioHeader } from './StudioHeader';
import { useLatest, useUpdatedText } from './studioHooks';
import {
  arrangeDecks,
  createBlankDeck,
  deckMatches,
  deleteDeck,
  duplicateDeck,
  loadDeck,
  reloadDecks,
  readLibraryPrefs,
  shareDeckSlides,
  toggleFavorite,
  writeLibraryPrefs,
  type LibraryPrefs,
} from './studioLibrary';
import { useStudioDecks } from './useStudioDecks';
import { useStudioImports } from './useStudioImports';
import '../library.css';
import './studio.css';

/** The deck grid's narrowest column, and a card's and a list row's height before one is measured. */
const DECK_CARD_MIN_WIDTH = 216;
const DECK_CARD_HEIGHT = 232;
const DECK_ROW_HEIGHT = 72;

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
  const [creating, setCreating] = useState(false);
  const [duplicating, setDuplicating] = useState(false);
  const [deleting, setDeleting] = useState<PresentationSummary | null>(null);
  const [aiOpen, setAiOpen] = useState(false);
  const [cloudOpen, setCloudOpen] = useState(false);
  const { loaded, loading, loadError, keepLoaded, keepDecks, forgetLoaded, select, edit } = useStudioDecks(
    store.list,
    store.changes,
  );
  const updatedText = useUpdatedText();

  // Arranged once per list, sort and favourites; a keystroke only filters the arranged list,
  // and the grid puts into the page only the decks in view.
  const arranged = useMemo(
    () => arrangeDecks(store.list, '', prefs.sort, prefs.favorites, locale),
    [store.list, prefs.sort, prefs.favorites, locale],
  );
  const shown = useMemo(() => arranged.filter(deckMatches(query, locale)), [arranged, query, locale]);
  const favorites = useMemo(() => new Set(prefs.favorites), [prefs.favorites]);
  const totalSlides = store.list.reduce((sum, deck) => sum + deck.slide_count, 0);
  const selected = store.list.find((deck) => deck.id === store.selectedId) ?? null;

  const changePrefs = (next: LibraryPrefs) => {
    setPrefs(next);
    writeLibraryPrefs(next);
  };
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
    keepDecks(decks);
    if (decks.length > 0) consoleStore.getState().setExpandedStudioPresId(decks[0].id);
    for (const deck of decks) await shareDeckSlides(deck);
  };

  const { importing, prayerGuide, setPrayerGuide, importPrayer, importPowerPoint, syncCloudDeck } =
    useStudioImports(adopt);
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
      <StudioHeader
        decks={store.list.length}
        totalSlides={totalSlides}
        creating={creating}
        onNew={() => void createNew()}
        onAi={() => setAiOpen(true)}
        importing={importing}
        imports={[
          ['cloud', openCloud],
          ['prayer', importPrayer],
          ['pptx', importPowerPoint],
        ]}
      />
      <LibraryFilters query={query} onQuery={setQuery} prefs={prefs} onPrefs={changePrefs} />
      <div className="qv-studio-body">
        <section className="qv-studio-library" aria-label={t('studio.header.title')}>
          {shown.length === 0 &&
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
          {shown.length > 0 && (
            <p className="qv-lib-muted">
              {t(shown.length === 1 ? 'studio.caption.one' : 'studio.caption.many', { count: shown.length })}
              {query.trim() ? t('studio.caption.matching') : ''}
            </p>
          )}
          {shown.length > 0 && (
            <VirtualGrid
              className={`qv-studio-decks is-${prefs.view}`}
              testId="studio-decks"
              items={shown}
              itemKey={(deck) => deck.id}
              minColumnWidth={prefs.view === 'grid' ? DECK_CARD_MIN_WIDTH : Number.MAX_SAFE_INTEGER}
              estimatedRowHeight={prefs.view === 'grid' ? DECK_CARD_HEIGHT : DECK_ROW_HEIGHT}
              renderItem={(deck) => (
                <DeckEntry
                  deck={deck}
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
              )}
            />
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
