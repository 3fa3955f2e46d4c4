// The songs workspace: the library (My songs and the hymns, search and filters),
// the runner of the opened song in its place, the editor and the delete question
// over either, and the import panel above the list. Stage, live and add-to-plan
// go through the console's action door unless the host gives its own.
import { useEffect, useMemo, useState } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { useConsoleShallow } from '../../store/consoleStore';
import { fetchSong, searchSongs, useWholeSong } from '../../store/songCache';
import { listingSearchText, SongSearchIndex, wholeSongSearchText } from '../../songs/songSearchIndex';
import { Button } from '../../ui/components/Button';
import { ChoiceGroup } from '../../ui/components/FormControls';
import { SearchInput } from '../../ui/components/SearchInput';
import { VirtualGrid } from '../../ui/components/VirtualGrid';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import { doorsOf, type ItemDoors, type WorkspaceItemProps } from '../itemDoors';
import { openedByOperator } from '../openFocus';
import { ImportPanel } from './ImportPanel';
import { SongCard } from './SongCard';
import { SongEditor } from './SongEditor';
import { SongRunner } from './SongRunner';
import {
  copySong,
  deleteSong,
  newSong,
  passesFilters,
  reloadSongs,
  type MetadataFilter,
  type ModeFilter,
  type SongSource,
} from './songLibrary';
import '../library.css';
import './songs.css';

/** The song grid's narrowest column and a card's height before one is measured. */
const SONG_CARD_MIN_WIDTH = 240;
const SONG_CARD_HEIGHT = 290;
/** How long after the list shows its search texts are made. */
const PREPARE_SEARCH_AFTER_MS = 300;
/** How long the search field rests before the back end looks through the lyrics. */
const LYRIC_SEARCH_AFTER_MS = 200;

export interface SongActions extends ItemDoors {
  onEdit(song: SongListing): void;
  onCopy(song: SongListing): void;
  onDelete(song: SongListing): void;
  copying: string | null;
}

export default function SongsTab(props: WorkspaceItemProps) {
  const t = useT();
  const store = useConsoleShallow((state) => ({
    songs: state.songs,
    hymns: state.hymnLibrary,
    isInitialized: state.isInitialized,
    backendAvailable: state.backendAvailable,
  }));
  const [source, setSource] = useState<SongSource>('mine');
  const [search, setSearch] = useState('');
  // Opened with F2 or the rail: the next keys type what to find. Read once, at opening.
  const [focusSearch] = useState(() => openedByOperator('songs'));
  const [mode, setMode] = useState<ModeFilter>('all');
  const [metadata, setMetadata] = useState<MetadataFilter>('all');
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [importOpen, setImportOpen] = useState(false);
  const [editing, setEditing] = useState<Song | null>(null);
  const [deleting, setDeleting] = useState<SongListing | null>(null);
  const [openedId, setOpenedId] = useState<string | null>(null);
  const [copying, setCopying] = useState<string | null>(null);
  const [reloading, setReloading] = useState(false);
  const [lyricHits, setLyricHits] = useState<{ query: string; ids: ReadonlySet<string> } | null>(null);

  const list: readonly SongListing[] = source === 'mine' ? store.songs : store.hymns;
  // Prepared once per list, so a keystroke searches texts made already. My songs come
  // without lyrics: their own words are searched here at once, and the back end answers
  // which songs hold the query in their lyrics a moment later.
  const index = useMemo(
    () =>
      source === 'mine'
        ? new SongSearchIndex<SongListing>(store.songs, listingSearchText)
        : new SongSearchIndex<Song>(store.hymns, wholeSongSearchText),
    [source, store.songs, store.hymns],
  );
  const wanted = search.trim().toLowerCase();
  // The lyrics are searched once the operator pauses, not at every keystroke: each answer
  // redraws the list, and a search through ten thousand songs' lyrics per key would queue.
  useEffect(() => {
    if (source !== 'mine' || wanted === '') return;
    let current = true;
    const timer = window.setTimeout(() => {
      void searchSongs(wanted).then((ids) => {
        if (current && ids) setLyricHits({ query: wanted, ids });
      });
    }, LYRIC_SEARCH_AFTER_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [source, wanted, store.songs]);
  // The texts are made once the list has painted, so the first keystroke only searches.
  useEffect(() => {
    const timer = window.setTimeout(() => index.prepare(), PREPARE_SEARCH_AFTER_MS);
    return () => window.clearTimeout(timer);
  }, [index]);
  const shown = useMemo(() => {
    const found: readonly SongListing[] = index.filter(search);
    const hits = source === 'mine' && lyricHits?.query === wanted ? lyricHits.ids : null;
    let matched = found;
    if (hits) {
      const own = new Set(found.map((song) => song.id));
      matched = list.filter((song) => own.has(song.id) || hits.has(song.id));
    }
    return matched.filter((song) => passesFilters(song, mode, metadata));
  }, [index, search, wanted, lyricHits, source, list, mode, metadata]);
  const opened = useWholeSong(openedId);
  // A song that left the library closes its runner.
  useEffect(() => {
    if (openedId && opened === null) setOpenedId(null);
  }, [openedId, opened]);
  const filterCount = (mode !== 'all' ? 1 : 0) + (metadata !== 'all' ? 1 : 0);
  const narrowed = search.trim() !== '' || filterCount > 0;

  const chooseSource = (next: SongSource) => {
    setSource(next);
    setOpenedId(null);
    setSearch('');
    setMode('all');
    setMetadata('all');
  };
  const clearAll = () => {
    setSearch('');
    setMode('all');
    setMetadata('all');
  };
  const reload = async () => {
    setReloading(true);
    await reloadSongs();
    setReloading(false);
  };
  const openSaved = (song: Song) => {
    setSource('mine');
    setOpenedId(song.id);
  };
  const copy = async (song: SongListing) => {
    if (!song.id || copying !== null) return;
    setCopying(song.id);
    const saved = await copySong(song.id);
    setCopying(null);
    if (saved) {
      chooseSource('mine');
      setOpenedId(saved.id);
    }
  };

  // The same actions from one render to the next, so the cards a keystroke keeps are not drawn again.
  const { onStage, onLive, onAddToSchedule } = props;
  const actions = useMemo<SongActions>(
    () => ({
      ...doorsOf({ onStage, onLive, onAddToSchedule }),
      onEdit: (song) =>
        void fetchSong(song.id).then((whole) => {
          if (whole) setEditing(whole);
        }),
      onCopy: (song) => void copy(song),
      onDelete: setDeleting,
      copying,
    }),
    // `copy` reads only `copying` and state setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [onStage, onLive, onAddToSchedule, copying],
  );

  return (
    <div className="qv-songs" data-testid="songs-tab">
      {openedId && opened === undefined ? (
        <p className="qv-songs-state">{t('songs.loading')}</p>
      ) : opened ? (
        <SongRunner song={opened} hymn={source === 'library'} actions={actions} onBack={() => setOpenedId(null)} />
      ) : (
        <>
          <header className="qv-lib-header">
            <div>
              <h1 className="qv-lib-title">{t('songs.header.title')}</h1>
              <p className="qv-lib-muted">{t('songs.header.desc')}</p>
            </div>
            <div className="qv-lib-row">
              {source === 'mine' ? (
                <>
                  <Button variant="ghost" icon="upload" onClick={() => setImportOpen((open) => !open)}>
                    {t('songs.import')}
                  </Button>
                  <Button onClick={() => setEditing(newSong())}>{t('songs.newSong')}</Button>
                </>
              ) : (
                <span className="qv-songs-mark">{t('songs.readOnly')}</span>
              )}
            </div>
          </header>
          <div className="qv-songs-tabs" role="tablist">
            {(['mine', 'library'] as const).map((which) => (
              <button
                key={which}
                type="button"
                role="tab"
                aria-selected={source === which}
                className={`qv-lib-chip${source === which ? ' is-current' : ''}`}
                onClick={() => chooseSource(which)}
              >
                {t(which === 'mine' ? 'songs.source.mine' : 'songs.source.library')} (
                {(which === 'mine' ? store.songs : store.hymns).length})
              </button>
            ))}
          </div>
          {importOpen && source === 'mine' && (
            <ImportPanel
              onClose={() => setImportOpen(false)}
              onImported={(song) => {
                setImportOpen(false);
                openSaved(song);
              }}
            />
          )}
          <div className="qv-lib-row">
            <SearchInput
              className="qv-lib-search"
              autoFocus={focusSearch}
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              placeholder={t(source === 'mine' ? 'songs.search.mine' : 'songs.search.library')}
              aria-label={t(source === 'mine' ? 'songs.search.mine' : 'songs.search.library')}
            />
            <Button variant="ghost" aria-expanded={filtersOpen} onClick={() => setFiltersOpen((o) => !o)}>
              {t('songs.filter.filters')}
              {filterCount > 0 ? ` (${filterCount})` : ''}
            </Button>
          </div>
          {filtersOpen && (
            <div className="qv-lib-box">
              <FilterGroup<ModeFilter>
                label={t('songs.filter.modeLabel')}
                title={t('songs.filter.mode')}
                current={mode}
                choices={[
                  ['all', t('songs.filter.all')],
                  ['full', t('songs.filter.full')],
                  ['overlay', t('songs.filter.overlay')],
                ]}
                onChoose={setMode}
              />
              <FilterGroup<MetadataFilter>
                label={t('songs.filter.metadataLabel')}
                title={t('songs.filter.metadata')}
                current={metadata}
                choices={[
                  ['all', t('songs.filter.all')],
                  ['needs-metadata', t('songs.filter.needsMetadata')],
                ]}
                onChoose={setMetadata}
              />
              {filterCount > 0 && (
                <Button
                  variant="bare"
                  size="sm"
                  onClick={() => {
                    setMode('all');
                    setMetadata('all');
                  }}
                >
                  {t('songs.clearFilters')}
                </Button>
              )}
            </div>
          )}
          {!store.isInitialized ? (
            <p className="qv-songs-state">{t('songs.loading')}</p>
          ) : !store.backendAvailable ? (
            <EmptyState title={t('songs.error.title')} text={t('songs.error.desc')}>
              <Button loading={reloading} onClick={() => void reload()}>
                {t('songs.retry')}
              </Button>
            </EmptyState>
          ) : shown.length === 0 ? (
            narrowed ? (
              <EmptyState title={t('songs.empty.match')} text={t('songs.empty.matchDesc')}>
                <Button variant="ghost" onClick={clearAll}>
                  {t('songs.clearFilters')}
                </Button>
              </EmptyState>
            ) : source === 'mine' ? (
              <EmptyState title={t('songs.empty.mine')} text={t('songs.empty.mineDesc')}>
                <Button onClick={() => setEditing(newSong())}>{t('songs.newSong')}</Button>
                <Button variant="ghost" onClick={() => setImportOpen(true)}>
                  {t('songs.import')}
                </Button>
              </EmptyState>
            ) : (
              <EmptyState title={t('songs.empty.library')} text={t('songs.empty.libraryDesc')}>
                <Button loading={reloading} onClick={() => void reload()}>
                  {t('songs.reloadHymns')}
                </Button>
              </EmptyState>
            )
          ) : (
            <>
              <div className="qv-songs-list-head">
                <strong>{t(source === 'mine' ? 'songs.source.mine' : 'songs.source.library')}</strong>
                <span className="qv-lib-muted">
                  {t('songs.list.count', {
                    count: shown.length,
                    unit: t(shown.length === 1 ? 'songs.list.song' : 'songs.list.songs'),
                  })}
                </span>
                <span className="qv-lib-muted">{t('songs.list.planHint')}</span>
              </div>
              <VirtualGrid
                className="qv-songs-grid"
                testId="song-list"
                label={t(source === 'mine' ? 'songs.source.mine' : 'songs.source.library')}
                items={shown}
                itemKey={(song) => song.id}
                minColumnWidth={SONG_CARD_MIN_WIDTH}
                estimatedRowHeight={SONG_CARD_HEIGHT}
                renderItem={(song) => (
                  <SongCard song={song} hymn={source === 'library'} actions={actions} onOpen={setOpenedId} />
                )}
              />
            </>
          )}
        </>
      )}
      {editing && (
        <SongEditor
          song={editing}
          onClose={() => setEditing(null)}
          onSaved={(song) => {
            setEditing(null);
            openSaved(song);
          }}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('songs.delete.title', { title: deleting?.title ?? '' })}
        description={t('songs.delete.desc')}
        confirmLabel={t('songs.delete.confirm')}
        confirmVariant="live"
        onClose={() => setDeleting(null)}
        onConfirm={async () => {
          if (!deleting) return;
          const id = deleting.id;
          // A refused delete keeps the question open beside the banner's sentence.
          if (!(await deleteSong(id))) throw new Error('delete refused');
          if (openedId === id) setOpenedId(null);
        }}
      />
    </div>
  );
}

function FilterGroup<T extends string>({
  label,
  title,
  current,
  choices,
  onChoose,
}: {
  label: string;
  title: string;
  current: T;
  choices: Array<[T, string]>;
  onChoose(value: T): void;
}) {
  return (
    <div className="qv-lib-row">
      <span className="qv-lib-muted">{title}</span>
      <ChoiceGroup
        className="qv-songs-filter"
        buttonClassName="qv-lib-chip"
        label={label}
        current={current}
        choices={choices.map(([value, text]) => ({ value, label: text }))}
        onChoose={onChoose}
      />
    </div>
  );
}

function EmptyState({ title, text, children }: { title: string; text: string; children?: React.ReactNode }) {
  return (
    <div className="qv-songs-empty" role="status">
      <strong>{title}</strong>
      <p className="qv-lib-muted">{text}</p>
      <div className="qv-lib-row">{children}</div>
    </div>
  );
}
