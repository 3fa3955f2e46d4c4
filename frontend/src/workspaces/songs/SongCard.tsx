// One song of the library list: a small first page (it opens the song and can be
// dragged into the plan), the credits, the counts, the badges, "Add to plan" and
// the "More actions" menu.
import { memo, useEffect, useRef, useState } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { useConsoleShallow } from '../../store/consoleStore';
import { fetchSong, useWholeSong } from '../../store/songCache';
import { setDragItem } from '../../store/drag';
import { countSongPages, songDisplayItem, songNeedsMetadata, songStats } from '../../songs/songFunctions';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import { renderSongPage } from '../../views/audience/SongPageView';
import { usePainted } from './afterPaint';
import type { SongActions } from './useSongLibrary';

// A keystroke in the search redraws the list: a card whose song, kind and actions are the
// same is not drawn again, and neither is its page preview.
export const SongCard = memo(function SongCard({
  song,
  hymn,
  actions,
  onOpen,
}: {
  song: SongListing;
  hymn: boolean;
  actions: SongActions;
  onOpen(id: string): void;
}) {
  const t = useT();
  const { perDisplay, labels } = useConsoleShallow((state) => ({
    perDisplay: state.ltLinesPerDisplay,
    labels: state.settings.show_song_section_labels === true,
  }));
  // A keystroke that brings a screenful of new cards paints their titles at once; their
  // previews are drawn, and the songs this window does not hold yet asked for, once that
  // frame has painted, so neither the drawing nor the answers hold the keystroke's frame.
  const painted = usePainted();
  // The list carries no lyrics: the card's page, counts and plan item come from the whole
  // song, fetched once the card is in view.
  const whole = useWholeSong(song.id, painted);
  const style = song.style || 'LowerThird';
  const pages = whole ? countSongPages(whole, style, perDisplay) : 0;
  const stats = whole ? songStats(whole) : null;
  const item = () => (whole ? songDisplayItem(whole, 0, style, perDisplay) : null);
  return (
    <div className="qv-lib-card qv-song-card" data-testid="song-card">
      <button
        type="button"
        className="qv-song-thumb"
        aria-label={t('songs.card.open', { title: song.title })}
        title={t('songs.card.drag')}
        draggable={whole !== undefined && whole !== null}
        onDragStart={(event) => {
          const dragged = item();
          if (dragged) setDragItem(event, dragged);
          else event.preventDefault();
        }}
        onClick={() => onOpen(song.id)}
      >
        {painted && whole ? <SongCardPreview song={whole} perDisplay={perDisplay} labels={labels} /> : null}
      </button>
      <div className="qv-song-card-body">
        <strong className="qv-song-card-title">{song.title}</strong>
        <span className="qv-lib-muted">
          {song.author || t('songs.card.unknownAuthor')}
          {song.key ? t('songs.card.key', { key: song.key }) : ''}
        </span>
        <span className="qv-lib-muted">
          {stats
            ? [
                t(pages === 1 ? 'songs.card.page' : 'songs.card.pages', { count: pages }),
                t(stats.sections === 1 ? 'songs.card.section' : 'songs.card.sections', { count: stats.sections }),
                t(stats.lines === 1 ? 'songs.card.line' : 'songs.card.lines', { count: stats.lines }),
              ].join(' · ')
            : '\u00a0'}
        </span>
        <span className="qv-lib-row qv-songs-badges">
          <span className="qv-songs-badge">
            {t(style === 'FullSlide' ? 'songs.badge.fullScreen' : 'songs.badge.overlay')}
          </span>
          <span className="qv-songs-badge">{t(hymn ? 'songs.badge.hymn' : 'songs.badge.mySong')}</span>
          {songNeedsMetadata(song) && (
            <span className="qv-songs-badge tone-warning">{t('songs.badge.needsMetadata')}</span>
          )}
        </span>
        <span className="qv-lib-row">
          <Button
            size="sm"
            variant="stage-outline"
            disabled={whole === null || (whole !== undefined && pages === 0)}
            onClick={() =>
              // A press before the song arrived waits for it rather than doing nothing.
              void (whole ? Promise.resolve(whole) : fetchSong(song.id)).then((ready) => {
                if (ready && countSongPages(ready, style, perDisplay) > 0) {
                  actions.onAddToSchedule(songDisplayItem(ready, 0, style, perDisplay));
                }
              })
            }
          >
            {t('songs.card.addToPlan')}
          </Button>
          <SongMenu song={song} hymn={hymn} actions={actions} />
        </span>
      </div>
    </div>
  );
});

/** The card's small first full-screen page, drawn again only when its song or look changes. */
const SongCardPreview = memo(function SongCardPreview({
  song,
  perDisplay,
  labels,
}: {
  song: Song;
  perDisplay: number;
  labels: boolean;
}) {
  const t = useT();
  const first = songDisplayItem(song, 0, 'FullSlide', perDisplay);
  return first.data.lines.length > 0 ? (
    renderSongPage(first.data, { scale: 0.14, showSectionLabel: labels })
  ) : (
    <span className="qv-lib-muted">{t('songs.card.noLyrics')}</span>
  );
});

/** "More actions": Edit, Duplicate and Delete on My songs, "Add to my songs" on a hymn.
 *  Escape or a press elsewhere closes it and gives the focus back to its button. */
export function SongMenu({ song, hymn, actions }: { song: SongListing; hymn: boolean; actions: SongActions }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!open) return;
    root.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    const away = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('mousedown', away);
    return () => window.removeEventListener('mousedown', away);
  }, [open]);
  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };
  const entries: Array<[string, () => void, boolean?]> = hymn
    ? [[t('songs.card.addToMySongs'), () => actions.onCopy(song), actions.copying !== null]]
    : [
        [t('songs.card.edit'), () => actions.onEdit(song)],
        [t('songs.card.duplicate'), () => actions.onCopy(song), actions.copying !== null],
        [t('songs.card.delete'), () => actions.onDelete(song)],
      ];
  return (
    <span
      ref={root}
      className="qv-songs-menu"
      onKeyDown={(event) => {
        if (event.key === 'Escape' && open) {
          event.preventDefault();
          event.stopPropagation();
          setOpen(false);
          root.current?.querySelector<HTMLButtonElement>('button')?.focus();
        }
      }}
    >
      <Button
        size="sm"
        variant="ghost"
        aria-haspopup="menu"
        aria-expanded={open}
        loading={actions.copying === song.id}
        onClick={() => setOpen((now) => !now)}
      >
        {t('songs.card.more')}
      </Button>
      {open && (
        <span className="qv-songs-menu-list" role="menu">
          {entries.map(([label, run, disabled]) => (
            <button
              key={label}
              type="button"
              className="qv-lib-chip"
              role="menuitem"
              disabled={disabled}
              onClick={choose(run)}
            >
              {label}
            </button>
          ))}
        </span>
      )}
    </span>
  );
}
