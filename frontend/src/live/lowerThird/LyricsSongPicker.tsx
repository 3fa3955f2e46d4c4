// The lower third's song picker: a search field over My songs and the hymns with a list
// that puts only the rows in view into the page, so a library of ten thousand songs
// answers a keystroke as fast as a short one. Typing filters by title, ↑/↓ and Page Up/Down
// move the highlighted row, Enter chooses it, Escape closes the list.
import { useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import './lyricsSongPicker.css';

/** A row's height in pixels (fixed, so the rows in view follow from the scroll position). */
export const PICKER_ROW_HEIGHT = 28;
/** Rows the open list shows at once. */
export const PICKER_ROWS_SHOWN = 8;
/** Rows put into the page beyond each edge of the view. */
const PICKER_OVERSCAN = 4;

export interface PickerEntry {
  id: string;
  title: string;
  hymn: boolean;
  /** The lower-cased title the search looks in, made once per list. */
  text: string;
}

/** My songs in title order, then the hymns in their own order, each with its search text. */
export function pickerEntries(songs: readonly SongListing[], hymns: readonly Song[]): PickerEntry[] {
  const mine = songs
    .map((song) => ({ id: song.id, title: song.title, hymn: false, text: song.title.toLowerCase() }))
    .sort((a, b) => a.title.localeCompare(b.title));
  const shipped = hymns.map((song) => ({ id: song.id, title: song.title, hymn: true, text: song.title.toLowerCase() }));
  return [...mine, ...shipped];
}

/** The entries whose title holds the trimmed query, in list order, as the songs workspace searches. */
export function filterPickerEntries(entries: readonly PickerEntry[], query: string): readonly PickerEntry[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return entries;
  return entries.filter((entry) => entry.text.includes(wanted));
}

/** The first and last row to draw for a scroll position. */
export function pickerWindow(scrollTop: number, count: number): { first: number; last: number } {
  const first = Math.max(0, Math.floor(scrollTop / PICKER_ROW_HEIGHT) - PICKER_OVERSCAN);
  const last = Math.min(count - 1, Math.floor(scrollTop / PICKER_ROW_HEIGHT) + PICKER_ROWS_SHOWN + PICKER_OVERSCAN);
  return { first, last };
}

export function LyricsSongPicker({
  songs,
  hymns,
  value,
  disabled,
  onChoose,
}: {
  songs: readonly SongListing[];
  hymns: readonly Song[];
  /** The chosen song's id, or null for none. */
  value: string | null;
  disabled?: boolean;
  onChoose(id: string | null): void;
}) {
  const t = useT();
  const listId = useId();
  const entries = useMemo(() => pickerEntries(songs, hymns), [songs, hymns]);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => filterPickerEntries(entries, query), [entries, query]);
  const chosen = value === null ? undefined : entries.find((entry) => entry.id === value);
  const current = Math.min(active, shown.length - 1);

  const reveal = (index: number) => {
    const box = list.current;
    if (!box) return;
    const top = index * PICKER_ROW_HEIGHT;
    let next = box.scrollTop;
    if (top < next) next = top;
    else if (top + PICKER_ROW_HEIGHT > next + box.clientHeight) next = top + PICKER_ROW_HEIGHT - box.clientHeight;
    if (next !== box.scrollTop) box.scrollTop = next;
    setScrollTop(next);
  };
  const move = (index: number) => {
    const next = Math.max(0, Math.min(shown.length - 1, index));
    setActive(next);
    reveal(next);
  };
  const openList = () => {
    if (open) return;
    setOpen(true);
    // The list opens on the chosen song when no query narrows it.
    const at = query === '' && value !== null ? shown.findIndex((entry) => entry.id === value) : 0;
    setActive(Math.max(0, at));
    setScrollTop(Math.max(0, at) * PICKER_ROW_HEIGHT);
    requestAnimationFrame(() => {
      if (list.current) list.current.scrollTop = Math.max(0, at) * PICKER_ROW_HEIGHT;
    });
  };
  const close = () => {
    setOpen(false);
    setQuery('');
  };
  const choose = (entry: PickerEntry | undefined) => {
    if (!entry) return;
    onChoose(entry.id);
    close();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const page = PICKER_ROWS_SHOWN - 1;
    const keys: Record<string, () => void> = {
      ArrowDown: () => (open ? move(current + 1) : openList()),
      ArrowUp: () => (open ? move(current - 1) : openList()),
      PageDown: () => move(current + page),
      PageUp: () => move(current - page),
      Enter: () => (open ? choose(shown[current]) : openList()),
      Escape: () => close(),
    };
    const run = keys[event.key];
    if (!run || (event.key === 'Escape' && !open) || (!open && (event.key === 'PageUp' || event.key === 'PageDown')))
      return;
    event.preventDefault();
    event.stopPropagation();
    run();
  };

  const { first, last } = pickerWindow(scrollTop, shown.length);
  const rows = open ? shown.slice(first, last + 1) : [];
  const optionId = (index: number) => `${listId}-${index}`;
  return (
    <div className="lt-grow lt-song-picker">
      <div className="lt-row">
        <input
          className="qv-input lt-grow"
          role="combobox"
          aria-label={t('lt.song')}
          aria-expanded={open}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={open && current >= 0 ? optionId(current) : undefined}
          placeholder={chosen ? chosen.title : t('lt.findSong')}
          title={chosen?.title}
          value={query}
          disabled={disabled}
          onChange={(event) => {
            setQuery(event.target.value);
            setActive(0);
            setScrollTop(0);
            if (list.current) list.current.scrollTop = 0;
            setOpen(true);
          }}
          onClick={openList}
          onKeyDown={onKeyDown}
          onBlur={close}
        />
        {value !== null && !disabled ? (
          <button
            type="button"
            className="lt-toggle"
            title={t('lt.clearSong')}
            aria-label={t('lt.clearSong')}
            onClick={() => onChoose(null)}
          >
            ×
          </button>
        ) : null}
      </div>
      {open ? (
        <div
          ref={list}
          id={listId}
          role="listbox"
          aria-label={t('lt.song')}
          className="lt-song-list"
          style={{ maxHeight: PICKER_ROWS_SHOWN * PICKER_ROW_HEIGHT }}
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
          // The field keeps the focus while a row is pressed.
          onMouseDown={(event) => event.preventDefault()}
        >
          {shown.length === 0 ? (
            <p className="lt-muted lt-song-empty">{t('lt.noSongMatch')}</p>
          ) : (
            <div role="presentation" className="lt-song-space" style={{ height: shown.length * PICKER_ROW_HEIGHT }}>
              {rows.map((entry, offset) => {
                const index = first + offset;
                return (
                  <div
                    key={`${entry.hymn ? 'h' : 's'}-${entry.id}`}
                    id={optionId(index)}
                    role="option"
                    aria-selected={index === current}
                    aria-posinset={index + 1}
                    aria-setsize={shown.length}
                    className={`lt-song-option${index === current ? ' is-active' : ''}${entry.id === value ? ' is-chosen' : ''}`}
                    style={{ top: index * PICKER_ROW_HEIGHT, height: PICKER_ROW_HEIGHT }}
                    onMouseEnter={() => setActive(index)}
                    onClick={() => choose(entry)}
                  >
                    <span className="lt-grow">{entry.title}</span>
                    {entry.hymn ? <span className="lt-muted">{t('lt.hymn')}</span> : null}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      ) : null}
    </div>
  );
}
