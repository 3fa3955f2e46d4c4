// The panels of the library screen: the header with the two lists, the search with its
// filters, and the list itself (or what shows in its place). Each draws again only when
// what it shows changes: a keystroke redraws the search field and the list, not the header.
import { memo, type ReactNode } from 'react';
import type { SongListing } from '../../generated/contract';
import { Button } from '../../ui/components/Button';
import { ChoiceGroup } from '../../ui/components/FormControls';
import { SearchInput } from '../../ui/components/SearchInput';
import { VirtualGrid } from '../../ui/components/VirtualGrid';
import { useT } from '../../ui/i18n/LocaleProvider';
import { SongCard } from './SongCard';
import type { MetadataFilter, ModeFilter, SongSource } from './songLibrary';
import type { SongActions } from './useSongLibrary';

/** The song grid's narrowest column and a card's height before one is measured. */
const SONG_CARD_MIN_WIDTH = 240;
const SONG_CARD_HEIGHT = 290;

const songKey = (song: SongListing) => song.id;

/** "Song library", its two lists with their sizes, and the list's own buttons. */
export const SongsHeader = memo(function SongsHeader({
  source,
  mine,
  hymns,
  onChooseSource,
  onToggleImport,
  onNewSong,
}: {
  source: SongSource;
  mine: number;
  hymns: number;
  onChooseSource(source: SongSource): void;
  onToggleImport(): void;
  onNewSong(): void;
}) {
  const t = useT();
  return (
    <>
      <header className="qv-lib-header">
        <div>
          <h1 className="qv-lib-title">{t('songs.header.title')}</h1>
          <p className="qv-lib-muted">{t('songs.header.desc')}</p>
        </div>
        <div className="qv-lib-row">
          {source === 'mine' ? (
            <>
              <Button variant="ghost" icon="upload" onClick={onToggleImport}>
                {t('songs.import')}
              </Button>
              <Button onClick={onNewSong}>{t('songs.newSong')}</Button>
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
            onClick={() => onChooseSource(which)}
          >
            {t(which === 'mine' ? 'songs.source.mine' : 'songs.source.library')} ({which === 'mine' ? mine : hymns})
          </button>
        ))}
      </div>
    </>
  );
});

/** The search field, the "Filters" button and, while open, the filters' panel. */
export function SongFinder({
  source,
  search,
  onSearch,
  focus,
  open,
  onToggle,
  mode,
  metadata,
  onMode,
  onMetadata,
}: {
  source: SongSource;
  search: string;
  onSearch(text: string): void;
  focus: boolean;
  /** Whether the filters' panel shows; it stays as it was while a song is open. */
  open: boolean;
  onToggle(): void;
  mode: ModeFilter;
  metadata: MetadataFilter;
  onMode(mode: ModeFilter): void;
  onMetadata(metadata: MetadataFilter): void;
}) {
  const t = useT();
  const filterCount = (mode !== 'all' ? 1 : 0) + (metadata !== 'all' ? 1 : 0);
  const placeholder = t(source === 'mine' ? 'songs.search.mine' : 'songs.search.library');
  return (
    <>
      <div className="qv-lib-row">
        <SearchInput
          className="qv-lib-search"
          autoFocus={focus}
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          placeholder={placeholder}
          aria-label={placeholder}
        />
        <Button variant="ghost" aria-expanded={open} onClick={onToggle}>
          {t('songs.filter.filters')}
          {filterCount > 0 ? ` (${filterCount})` : ''}
        </Button>
      </div>
      {open && <SongFilters mode={mode} metadata={metadata} onMode={onMode} onMetadata={onMetadata} />}
    </>
  );
}

const SongFilters = memo(function SongFilters({
  mode,
  metadata,
  onMode,
  onMetadata,
}: {
  mode: ModeFilter;
  metadata: MetadataFilter;
  onMode(mode: ModeFilter): void;
  onMetadata(metadata: MetadataFilter): void;
}) {
  const t = useT();
  return (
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
        onChoose={onMode}
      />
      <FilterGroup<MetadataFilter>
        label={t('songs.filter.metadataLabel')}
        title={t('songs.filter.metadata')}
        current={metadata}
        choices={[
          ['all', t('songs.filter.all')],
          ['needs-metadata', t('songs.filter.needsMetadata')],
        ]}
        onChoose={onMetadata}
      />
      {(mode !== 'all' || metadata !== 'all') && (
        <Button
          variant="bare"
          size="sm"
          onClick={() => {
            onMode('all');
            onMetadata('all');
          }}
        >
          {t('songs.clearFilters')}
        </Button>
      )}
    </div>
  );
});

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

/** The songs shown, or in their place the loading line, the unavailable back end, or what
 *  an empty list offers. */
export const SongList = memo(function SongList({
  shown,
  source,
  narrowed,
  isInitialized,
  backendAvailable,
  reloading,
  actions,
  onOpen,
  onClearAll,
  onNewSong,
  onImport,
  onReload,
}: {
  shown: readonly SongListing[];
  source: SongSource;
  narrowed: boolean;
  isInitialized: boolean;
  backendAvailable: boolean;
  reloading: boolean;
  actions: SongActions;
  onOpen(id: string): void;
  onClearAll(): void;
  onNewSong(): void;
  onImport(): void;
  onReload(): void;
}) {
  const t = useT();
  const hymn = source === 'library';
  const name = t(hymn ? 'songs.source.library' : 'songs.source.mine');
  if (!isInitialized) return <p className="qv-songs-state">{t('songs.loading')}</p>;
  if (!backendAvailable) {
    return (
      <EmptyState title={t('songs.error.title')} text={t('songs.error.desc')}>
        <Button loading={reloading} onClick={onReload}>
          {t('songs.retry')}
        </Button>
      </EmptyState>
    );
  }
  if (shown.length === 0) {
    if (narrowed) {
      return (
        <EmptyState title={t('songs.empty.match')} text={t('songs.empty.matchDesc')}>
          <Button variant="ghost" onClick={onClearAll}>
            {t('songs.clearFilters')}
          </Button>
        </EmptyState>
      );
    }
    return hymn ? (
      <EmptyState title={t('songs.empty.library')} text={t('songs.empty.libraryDesc')}>
        <Button loading={reloading} onClick={onReload}>
          {t('songs.reloadHymns')}
        </Button>
      </EmptyState>
    ) : (
      <EmptyState title={t('songs.empty.mine')} text={t('songs.empty.mineDesc')}>
        <Button onClick={onNewSong}>{t('songs.newSong')}</Button>
        <Button variant="ghost" onClick={onImport}>
          {t('songs.import')}
        </Button>
      </EmptyState>
    );
  }
  return (
    <>
      <div className="qv-songs-list-head">
        <strong>{name}</strong>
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
        label={name}
        items={shown}
        itemKey={songKey}
        minColumnWidth={SONG_CARD_MIN_WIDTH}
        estimatedRowHeight={SONG_CARD_HEIGHT}
        renderItem={(song) => <SongCard song={song} hymn={hymn} actions={actions} onOpen={onOpen} />}
      />
    </>
  );
});

function EmptyState({ title, text, children }: { title: string; text: string; children?: ReactNode }) {
  return (
    <div className="qv-songs-empty" role="status">
      <strong>{title}</strong>
      <p className="qv-lib-muted">{text}</p>
      <div className="qv-lib-row">{children}</div>
    </div>
  );
}
