// The lower third's song picker: a search field over My songs and the hymns with a list
// that puts only the rows in view into the page, so a library of ten thousand songs
// answers a keystroke as fast as a short one. Typing filters by title, ↑/↓ and Page Up/Down
// move the highlighted row, Enter chooses it, Escape closes the list. The open list floats
// over the page beside the field, below it or above it where there is more room, so the
// tools dock (short, and scrolled) never cuts off the highlighted row.
import {
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import type { Song, SongListing } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import './lyricsSongPicker.css';

/** A row's height in pixels (fixed, so the rows in view follow from the scroll position). */
export const PICKER_ROW_HEIGHT = 28;
/** Rows the open list shows at once. */
export const PICKER_ROWS_SHOWN = 8;
/** Rows put into the page beyond each edge of the view. */
const PICKER_OVERSCAN = 4;
/** Space kept between the list and the field, and between the list and the window's edge. */
const PICKER_GAP = 2;
const PICKER_EDGE = 8;

export interface PickerEntry {
  id: string;
  title: string;
  hymn: boolean;
  /** The lower-cased title the search looks in, made once per list. */
  text: string;
}

/** Text as the search compares it: lower case and without accents, so "cuan" finds "Cuán"
 *  and "senor" finds "Señor" (an operator types fast, and not always the accents). */
export function pickerSearchText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

/** My songs in title order, then the hymns in their own order, each with its search text. */
export function pickerEntries(songs: readonly SongListing[], hymns: readonly Song[]): PickerEntry[] {
  const mine = songs
    .map((song) => ({ id: song.id, title: song.title, hymn: false, text: pickerSearchText(song.title) }))
    .sort((a, b) => a.title.localeCompare(b.title));
  const shipped = hymns.map((song) => ({
    id: song.id,
    title: song.title,
    hymn: true,
    text: pickerSearchText(song.title),
  }));
  return [...mine, ...shipped];
}

/** The entries whose title holds the trimmed query, in list order, accents aside. */
export function filterPickerEntries(entries: readonly PickerEntry[], query: string): readonly PickerEntry[] {
  const wanted = pickerSearchText(query.trim());
  if (wanted === '') return entries;
  return entries.filter((entry) => entry.text.includes(wanted));
}

/** The first and last row to draw for a scroll position. */
export function pickerWindow(scrollTop: number, count: number): { first: number; last: number } {
  const first = Math.max(0, Math.floor(scrollTop / PICKER_ROW_HEIGHT) - PICKER_OVERSCAN);
  const last = Math.min(count - 1, Math.floor(scrollTop / PICKER_ROW_HEIGHT) + PICKER_ROWS_SHOWN + PICKER_OVERSCAN);
  return { first, last };
}

/** Where the open list goes for a field at `field` in a window `windowHeight` high: below the
 *  field while a whole list fits there, else on the side with more room, as tall as that room. */
export function pickerPlacement(
  field: Pick<DOMRect, 'top' | 'bottom' | 'left' | 'width'>,
  windowHeight: number,
): CSSProperties {
  const wanted = PICKER_ROWS_SHOWN * PICKER_ROW_HEIGHT;
  const below = windowHeight - field.bottom - PICKER_GAP - PICKER_EDGE;
  const above = field.top - PICKER_GAP - PICKER_EDGE;
  const place: CSSProperties = { position: 'fixed', left: field.left, width: field.width };
  if (below >= wanted || below >= above) {
    return {
      ...place,
      top: field.bottom + PICKER_GAP,
      maxHeight: Math.max(PICKER_ROW_HEIGHT, Math.min(wanted, below)),
    };
  }
  return {
    ...place,
    bottom: windowHeight - field.top + PICKER_GAP,
    maxHeight: Math.max(PICKER_ROW_HEIGHT, Math.min(wanted, above)),
  };
}

/** The list's place while it is open, kept beside the field as the page scrolls or resizes. */
function usePickerPlacement(
  field: RefObject<HTMLElement | null>,
  list: RefObject<HTMLElement | null>,
  open: boolean,
): CSSProperties | null {
  const [placement, setPlacement] = useState<CSSProperties | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setPlacement(null);
      return;
    }
    const place = () => {
      if (field.current) setPlacement(pickerPlacement(field.current.getBoundingClientRect(), window.innerHeight));
    };
    place();
    // Scrolling the list itself does not move the field; any other scroll may.
    const onScroll = (event: Event) => {
      if (event.target !== list.current) place();
    };
    window.addEventListener('resize', place);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [field, list, open]);
  return placement;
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
  const field = useRef<HTMLDivElement>(null);
  const placement = usePickerPlacement(field, list, open);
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
      <div className="lt-row" ref={field}>
        <input
          // A chosen song shows its title in the empty field; it reads as the choice, not as a hint.
          className={`qv-input lt-grow${chosen ? ' has-choice' : ''}`}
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
      {open
        ? createPortal(
            <div
              ref={list}
              id={listId}
              role="listbox"
              aria-label={t('lt.song')}
              className="lt-song-list"
              style={placement ?? { position: 'fixed', visibility: 'hidden' }}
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
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}
