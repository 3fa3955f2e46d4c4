// The songs workspace: the library (My songs and the hymns, search and filters),
// the runner of the opened song in its place, the editor and the delete question
// over either, and the import panel above the list. Stage, live and add-to-plan
// go through the console's action door unless the host gives its own.
import { memo, useCallback, useEffect, useState } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { useConsoleShallow } from '../../store/consoleStore';
import { useWholeSong } from '../../store/songCache';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { WorkspaceItemProps } from '../itemDoors';
import { openedByOperator } from '../openFocus';
import { ImportPanel } from './ImportPanel';
import { SongFinder, SongList, SongsHeader } from './LibraryPanels';
import { SongEditor } from './SongEditor';
import { SongRunner } from './SongRunner';
import { deleteSong, newSong, type MetadataFilter, type ModeFilter, type SongSource } from './songLibrary';
import { useSongLibrary } from './useSongLibrary';
import { useSongSearch } from './useSongSearch';
import '../library.css';
import './songs.css';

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
  const [openedId, setOpenedId] = useState<string | null>(null);

  const clearAll = useCallback(() => {
    setSearch('');
    setMode('all');
    setMetadata('all');
  }, []);
  const chooseSource = useCallback(
    (next: SongSource) => {
      setSource(next);
      setOpenedId(null);
      clearAll();
    },
    [clearAll],
  );
  const openSaved = useCallback((song: Song) => {
    setSource('mine');
    setOpenedId(song.id);
  }, []);
  const library = useSongLibrary(props, (saved) => {
    chooseSource('mine');
    setOpenedId(saved.id);
  });
  const { setEditing, reload } = library;
  const newSongOpens = useCallback(() => setEditing(newSong()), [setEditing]);
  const importToggles = useCallback(() => setImportOpen((open) => !open), []);
  const importOpens = useCallback(() => setImportOpen(true), []);
  const filtersToggle = useCallback(() => setFiltersOpen((open) => !open), []);
  const reloads = useCallback(() => void reload(), [reload]);
  const songDeleted = useCallback((id: string) => setOpenedId((now) => (now === id ? null : now)), []);

  const shown = useSongSearch({ source, songs: store.songs, hymns: store.hymns, search, mode, metadata });
  const opened = useWholeSong(openedId);
  // A song that left the library closes its runner.
  useEffect(() => {
    if (openedId && opened === null) setOpenedId(null);
  }, [openedId, opened]);
  const narrowed = search.trim() !== '' || mode !== 'all' || metadata !== 'all';

  return (
    <div className="qv-songs" data-testid="songs-tab">
      {openedId && opened === undefined ? (
        <p className="qv-songs-state">{t('songs.loading')}</p>
      ) : opened ? (
        <SongRunner
          song={opened}
          hymn={source === 'library'}
          actions={library.actions}
          onBack={() => setOpenedId(null)}
        />
      ) : (
        <>
          <SongsHeader
            source={source}
            mine={store.songs.length}
            hymns={store.hymns.length}
            onChooseSource={chooseSource}
            onToggleImport={importToggles}
            onNewSong={newSongOpens}
          />
          {importOpen && source === 'mine' && (
            <ImportPanel
              onClose={() => setImportOpen(false)}
              onImported={(song) => {
                setImportOpen(false);
                openSaved(song);
              }}
            />
          )}
          <SongFinder
            source={source}
            search={search}
            onSearch={setSearch}
            focus={focusSearch}
            open={filtersOpen}
            onToggle={filtersToggle}
            mode={mode}
            metadata={metadata}
            onMode={setMode}
            onMetadata={setMetadata}
          />
          <SongList
            shown={shown}
            source={source}
            narrowed={narrowed}
            isInitialized={store.isInitialized}
            backendAvailable={store.backendAvailable}
            reloading={library.reloading}
            actions={library.actions}
            onOpen={setOpenedId}
            onClearAll={clearAll}
            onNewSong={newSongOpens}
            onImport={importOpens}
            onReload={reloads}
          />
        </>
      )}
      {library.editing && (
        <SongEditor
          song={library.editing}
          onClose={() => setEditing(null)}
          onSaved={(song) => {
            setEditing(null);
            openSaved(song);
          }}
        />
      )}
      <DeleteQuestion song={library.deleting} onClose={library.setDeleting} onDeleted={songDeleted} />
    </div>
  );
}

/** "Delete …?" over the list or the runner; a refused delete keeps it open beside the
 *  banner's sentence. */
const DeleteQuestion = memo(function DeleteQuestion({
  song,
  onClose,
  onDeleted,
}: {
  song: SongListing | null;
  onClose(none: null): void;
  onDeleted(id: string): void;
}) {
  const t = useT();
  return (
    <ConfirmDialog
      open={song !== null}
      title={t('songs.delete.title', { title: song?.title ?? '' })}
      description={t('songs.delete.desc')}
      confirmLabel={t('songs.delete.confirm')}
      confirmVariant="live"
      onClose={() => onClose(null)}
      onConfirm={async () => {
        if (!song) return;
        if (!(await deleteSong(song.id))) throw new Error('delete refused');
        onDeleted(song.id);
      }}
    />
  );
});
