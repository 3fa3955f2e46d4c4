// What the library list shows: the chosen list through the search and the two filters.
// The search runs on texts prepared once per list; My songs' lyrics are searched by the
// back end once the operator pauses, and its answer joins the list without holding up a
// keystroke that comes meanwhile.
import { startTransition, useEffect, useMemo, useState } from 'react';
import type { Song, SongListing } from '../../generated/contract';
import { searchSongs } from '../../store/songCache';
import { listingSearchText, SongSearchIndex, wholeSongSearchText } from '../../songs/songSearchIndex';
import { passesFilters, type MetadataFilter, type ModeFilter, type SongSource } from './songLibrary';

/** How long after the list shows its search texts are made. */
const PREPARE_SEARCH_AFTER_MS = 300;
/** How long the search field rests before the back end looks through the lyrics: longer
 *  than the gap between the keys of steady typing (about a quarter of a second), since each
 *  answer redraws the list and would otherwise land between the keys of one word. */
const LYRIC_SEARCH_AFTER_MS = 350;

export function useSongSearch({
  source,
  songs,
  hymns,
  search,
  mode,
  metadata,
}: {
  source: SongSource;
  songs: readonly SongListing[];
  hymns: readonly Song[];
  search: string;
  mode: ModeFilter;
  metadata: MetadataFilter;
}): readonly SongListing[] {
  const [lyricHits, setLyricHits] = useState<{ query: string; ids: ReadonlySet<string> } | null>(null);
  const list: readonly SongListing[] = source === 'mine' ? songs : hymns;
  // Prepared once per list, so a keystroke searches texts made already. My songs come
  // without lyrics: their own words are searched here at once, and the back end answers
  // which songs hold the query in their lyrics a moment later.
  const index = useMemo(
    () =>
      source === 'mine'
        ? new SongSearchIndex<SongListing>(songs, listingSearchText)
        : new SongSearchIndex<Song>(hymns, wholeSongSearchText),
    [source, songs, hymns],
  );
  const wanted = search.trim().toLowerCase();
  // The lyrics are searched once the operator pauses, not at every keystroke: a search
  // through ten thousand songs' lyrics per key would queue. The answer redraws the list as
  // a transition, which the next keystroke interrupts rather than waits for.
  useEffect(() => {
    if (source !== 'mine' || wanted === '') return;
    let current = true;
    const timer = window.setTimeout(() => {
      void searchSongs(wanted).then((ids) => {
        if (current && ids) startTransition(() => setLyricHits({ query: wanted, ids }));
      });
    }, LYRIC_SEARCH_AFTER_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [source, wanted, songs]);
  // The texts are made once the list has painted, so the first keystroke only searches.
  useEffect(() => {
    const timer = window.setTimeout(() => index.prepare(), PREPARE_SEARCH_AFTER_MS);
    return () => window.clearTimeout(timer);
  }, [index]);
  return useMemo(() => {
    const found = index.filter(search);
    const hits = source === 'mine' && lyricHits?.query === wanted ? lyricHits.ids : null;
    let matched = found;
    if (hits) {
      const own = new Set(found);
      matched = list.filter((song) => own.has(song) || hits.has(song.id));
    }
    return mode === 'all' && metadata === 'all'
      ? matched
      : matched.filter((song) => passesFilters(song, mode, metadata));
  }, [index, search, wanted, lyricHits, source, list, mode, metadata]);
}
