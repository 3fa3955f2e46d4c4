// The console's song rules, shared by every window: the current song form, the
// order a song is sung in, its pages (full screen or one- and two-line lower
// thirds), the song display item, the lyric overlay's stepping, search and the
// editor's checks. Pure; the back end interprets none of this.
import type { LowerThirdData, LyricSection, Song, SongArrangementStep, SongSlideData } from '../generated/contract';
import type { LtTemplate } from '../lib/records';
import { newUuid } from '../lib/uuid';

/** The version written into `schema_version` by the current song form. */
export const SONG_SCHEMA_VERSION = 2;
/** Lines on one full-screen page. */
export const FULL_PAGE_LINES = 6;

export type SongStyle = 'LowerThird' | 'FullSlide';

export interface LyricLine {
  text: string;
  /** The section's id, or "" when it has none. */
  sectionId: string;
  sectionLabel: string;
  /** Position of the section's occurrence in the play order. */
  sequenceIndex: number;
  /** Section id (else label), ":" and the occurrence: equal only within one occurrence. */
  sectionKey: string;
}

export interface SongPage {
  key: string;
  sectionId: string;
  sectionLabel: string;
  sequenceIndex: number;
  /** The page's first line as a position in the line list the style uses. */
  lineStart: number;
  lines: string[];
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const present = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** A copy of the song in the current form: every section has an id, the sung order
 *  is given as steps that name sections, and the label order agrees with it. */
export function normalizeSong(song: Song): Song {
  const copy: Song = structuredClone(song);
  const sections: LyricSection[] = listOf<LyricSection>(copy.sections).map((section) =>
    present(section.id) ? section : { ...section, id: newUuid() },
  );
  copy.sections = sections;
  const ids = new Set(sections.map((section) => section.id));
  let steps: SongArrangementStep[] | null = listOf<SongArrangementStep>(copy.arrangement_steps).filter((step) =>
    ids.has(step.section_id),
  );
  const arrangement = listOf<string>(copy.arrangement);
  if (steps.length === 0 && arrangement.length > 0) {
    const uses = new Map<string, number>();
    steps = [];
    for (const label of arrangement) {
      const labelled = sections.filter((section) => section.label === label);
      if (labelled.length === 0) continue;
      const use = uses.get(label) ?? 0;
      uses.set(label, use + 1);
      steps.push({ section_id: labelled[use % labelled.length].id as string });
    }
    if (steps.length === 0) steps = null;
  }
  if (steps === null || steps.length === 0) {
    steps = sections.map((section) => ({ section_id: section.id as string }));
  } else if (arrangement.length === 0) {
    copy.arrangement = steps
      .map((step) => sections.find((section) => section.id === step.section_id)?.label ?? '')
      .filter((label) => label !== '');
  }
  copy.arrangement = listOf<string>(copy.arrangement);
  copy.arrangement_steps = steps;
  copy.schema_version = SONG_SCHEMA_VERSION;
  return copy;
}

/** The sections in the order they are sung: by the steps when they name any, else as stored. */
export function songPlayOrder(song: Song): LyricSection[] {
  const sections = listOf<LyricSection>(song.sections);
  const bySteps = listOf<SongArrangementStep>(song.arrangement_steps)
    .map((step) => sections.find((section) => present(section.id) && section.id === step.section_id))
    .filter((section): section is LyricSection => section !== undefined);
  return bySteps.length > 0 ? bySteps : sections;
}

const sectionKeyOf = (section: LyricSection, position: number) => `${section.id || section.label}:${position}`;

/** The song's non-blank lines in play order; none for no song. */
export function lyricLines(song: Song | null | undefined): LyricLine[] {
  if (!song) return [];
  return songPlayOrder(song).flatMap((section, position) =>
    listOf<string>(section.lines)
      .filter((line) => line.trim() !== '')
      .map((text) => ({
        text,
        sectionId: section.id ?? '',
        sectionLabel: section.label,
        sequenceIndex: position,
        sectionKey: sectionKeyOf(section, position),
      })),
  );
}

const styleOf = (song: Song, style?: string | null): string => style || song.style || 'LowerThird';

/** The pages of a song: lower-third pages of `perDisplay` lines that never span two
 *  section occurrences, or full-screen pages of up to six lines per occurrence. */
export function buildSongPages(song: Song, style?: string | null, perDisplay = 2): SongPage[] {
  if (styleOf(song, style) === 'LowerThird') {
    const lines = lyricLines(song);
    const pages: SongPage[] = [];
    let pageInOccurrence = 0;
    for (const start of lyricGroupStarts(lines, perDisplay)) {
      const first = lines[start];
      if (start > 0 && lines[start - 1].sectionKey !== first.sectionKey) pageInOccurrence = 0;
      const taken = groupLength(lines, start, perDisplay);
      pages.push({
        key: `${first.sectionKey}:${pageInOccurrence}`,
        sectionId: first.sectionId,
        sectionLabel: first.sectionLabel,
        sequenceIndex: first.sequenceIndex,
        lineStart: start,
        lines: lines.slice(start, start + taken).map((line) => line.text),
      });
      pageInOccurrence += 1;
    }
    return pages;
  }
  const pages: SongPage[] = [];
  let counted = 0;
  songPlayOrder(song).forEach((section, position) => {
    const lines = listOf<string>(section.lines);
    if (lines.length === 0) {
      counted += 1;
      return;
    }
    for (let run = 0; run * FULL_PAGE_LINES < lines.length; run++) {
      pages.push({
        key: `${position}:${run}`,
        sectionId: section.id ?? '',
        sectionLabel: section.label,
        sequenceIndex: position,
        lineStart: counted + run * FULL_PAGE_LINES,
        lines: lines.slice(run * FULL_PAGE_LINES, (run + 1) * FULL_PAGE_LINES),
      });
    }
    counted += lines.length;
  });
  return pages;
}

export function countSongPages(song: Song, style?: string | null, perDisplay = 2): number {
  return buildSongPages(song, style, perDisplay).length;
}

/** The song display item of one page (clamped to the pages there are). */
export function songDisplayItem(
  song: Song,
  pageIndex: number,
  style?: string | null,
  perDisplay = 2,
): { type: 'Song'; data: SongSlideData } {
  const resolved = styleOf(song, style);
  const pages = buildSongPages(song, resolved, perDisplay);
  const index = pages.length === 0 ? 0 : Math.min(Math.max(0, Math.trunc(pageIndex) || 0), pages.length - 1);
  const page = pages[index];
  return {
    type: 'Song',
    data: {
      song_id: song.id,
      title: song.title,
      author: song.author ?? null,
      section_label: page?.sectionLabel ?? '',
      section_id: page ? page.sectionId : null,
      lines: page ? [...page.lines] : [],
      slide_index: index,
      total_slides: pages.length,
      line_start: page ? page.lineStart : null,
      style: resolved,
      font: song.font ?? null,
      font_size: song.font_size ?? null,
      font_weight: song.font_weight ?? null,
      color: song.color ?? null,
      background: song.background ?? null,
      lt_template_id: song.lt_template_id ?? null,
    },
  };
}

/** How many lines from `start` one overlay page takes (at least one). */
function groupLength(lines: readonly LyricLine[], start: number, perDisplay: number): number {
  const key = lines[start].sectionKey;
  let count = 0;
  while (count < perDisplay && start + count < lines.length && (!key || lines[start + count].sectionKey === key)) {
    count += 1;
  }
  return Math.max(1, count);
}

/** The positions where the lyric overlay's pages begin. */
export function lyricGroupStarts(lines: readonly LyricLine[], perDisplay: number): number[] {
  const starts: number[] = [];
  for (let start = 0; start < lines.length; start += groupLength(lines, start, perDisplay)) starts.push(start);
  return starts;
}

/** The page start one step from `current`: forward the first start after it (else the
 *  last), back the last start before it (else the first); 0 without lines. */
export function stepLyricGroup(
  lines: readonly LyricLine[],
  current: number,
  perDisplay: number,
  direction: 1 | -1,
): number {
  const starts = lyricGroupStarts(lines, perDisplay);
  if (starts.length === 0) return 0;
  if (direction > 0) return starts.find((start) => start > current) ?? starts[starts.length - 1];
  return [...starts].reverse().find((start) => start < current) ?? starts[0];
}

function sameOccurrence(a: LyricLine, b: LyricLine): boolean {
  if (a.sectionKey && b.sectionKey) return a.sectionKey === b.sectionKey;
  return a.sectionLabel === b.sectionLabel;
}

/** The Lyrics lower third at `index`; none when there is no line there. */
export function lyricsLowerThird(
  lines: readonly LyricLine[],
  index: number,
  perDisplay: number,
): LowerThirdData | null {
  const line = lines[index];
  if (!line) return null;
  const next = lines[index + 1];
  const line2 = perDisplay === 2 && next && sameOccurrence(line, next) ? next.text : null;
  return { kind: 'Lyrics', data: { line1: line.text, line2, section_label: line.sectionLabel } };
}

/** The template of a song's lyrics: the song's own when it is saved, else the current one. */
export function songLowerThirdTemplate(
  songId: string | null,
  songs: readonly Pick<Song, 'id' | 'lt_template_id'>[],
  saved: readonly LtTemplate[],
  current: LtTemplate,
): LtTemplate {
  if (!songId) return current;
  const wanted = songs.find((song) => song.id === songId)?.lt_template_id;
  if (!wanted) return current;
  return saved.find((template) => template.id === wanted) ?? current;
}

/** One lower-case text holding everything a search may match. */
export function songSearchText(song: Song): string {
  const parts = [song.title, song.author, song.copyright, song.ccli, song.key].filter(present);
  for (const section of listOf<LyricSection>(song.sections)) {
    parts.push(section.label, ...listOf<string>(section.lines));
  }
  return parts.join(' ').toLowerCase();
}

// Search texts are kept per song record: the store replaces a record when it changes.
const searchTexts = new WeakMap<Song, string>();

function searchTextOf(song: Song): string {
  let text = searchTexts.get(song);
  if (text === undefined) {
    text = songSearchText(song);
    searchTexts.set(song, text);
  }
  return text;
}

/** The songs whose search text holds the trimmed, lower-cased query; all for an empty query. */
export function filterSongs(songs: readonly Song[], query: string): Song[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return [...songs];
  return songs.filter((song) => searchTextOf(song).includes(wanted));
}

export function songNeedsMetadata(song: Pick<Song, 'author' | 'copyright' | 'ccli'>): boolean {
  return !present(song.author) || !present(song.copyright) || !present(song.ccli);
}

export const SONG_NEEDS_TITLE = 'A song needs a title.';
export const SONG_NEEDS_SECTION = 'Add at least one section.';
export const SONG_NEEDS_LINE = 'Add at least one lyric line.';

/** Whether the song may be saved, and the messages of the rules it breaks. */
export function validateSong(song: Song): { valid: boolean; messages: string[] } {
  const messages: string[] = [];
  if ((song.title ?? '').trim() === '') messages.push(SONG_NEEDS_TITLE);
  const sections = listOf<LyricSection>(song.sections);
  if (sections.length === 0) messages.push(SONG_NEEDS_SECTION);
  else if (!sections.some((section) => listOf<string>(section.lines).some((line) => line.trim() !== ''))) {
    messages.push(SONG_NEEDS_LINE);
  }
  return { valid: messages.length === 0, messages };
}

export function songStats(song: Song): { sections: number; steps: number; lines: number } {
  const sections = listOf<LyricSection>(song.sections);
  return {
    sections: sections.length,
    steps: songPlayOrder(song).length,
    lines: sections.reduce((total, section) => total + listOf<string>(section.lines).length, 0),
  };
}

/** The song with this id: among My songs first, then among the hymns. */
export function findSong(id: string | null, songs: readonly Song[], hymns: readonly Song[] = []): Song | undefined {
  if (!id) return undefined;
  return songs.find((song) => song.id === id) ?? hymns.find((song) => song.id === id);
}
