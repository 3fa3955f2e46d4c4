// The lyric lines of a lower third and their pages: a song's lines in the order
// it is sung (or the quick-lyrics paste), grouped into pages that never cross
// from one section occurrence into the next. Pure, shared by the panel, the
// automatic advance and the console keyboard.
import type { LowerThirdData, LyricSection, Song } from '../../generated/contract';
import type { LtTemplate } from '../../store/backend';

export const QUICK_LYRICS_ID = 'quick-lyrics';

export interface LyricLine {
  text: string;
  sectionLabel: string;
  /** Equal for consecutive lines of one occurrence of a section. */
  sectionKey: string;
}

/** The sections of a song in the order they are sung: the arrangement steps by
 *  section id, else the arrangement by label, else the stored order. */
export function songPlayOrder(song: Song): LyricSection[] {
  const sections = Array.isArray(song.sections) ? song.sections : [];
  const bySteps = (song.arrangement_steps ?? [])
    .map((step) =>
      sections.find((section) => section.id !== null && section.id !== '' && section.id === step.section_id),
    )
    .filter((section): section is LyricSection => section !== undefined);
  if (bySteps.length > 0) return bySteps;
  const byLabels = (Array.isArray(song.arrangement) ? song.arrangement : [])
    .map((label) => sections.find((section) => section.label === label))
    .filter((section): section is LyricSection => section !== undefined);
  if (byLabels.length > 0) return byLabels;
  return sections;
}

/** The lines of a song in play order, blank lines left out. */
export function songLyricLines(song: Song, showLabels: boolean): LyricLine[] {
  return songPlayOrder(song).flatMap((section, position) =>
    (Array.isArray(section.lines) ? section.lines : [])
      .filter((line) => line.trim() !== '')
      .map((line) => ({
        text: line,
        sectionLabel: showLabels ? section.label : '',
        sectionKey: `${section.id || section.label}:${position}`,
      })),
  );
}

/** The quick-lyrics paste: one line per non-blank line, trimmed. */
export function quickLyricLines(paste: string, showLabels: boolean): LyricLine[] {
  return paste
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => ({ text: line, sectionLabel: showLabels ? 'QUICK' : '', sectionKey: 'quick' }));
}

/** The lines of the chosen song id: a song of the list, the quick paste, or none. */
export function lyricLinesFor(songId: string | null, songs: Song[], paste: string, showLabels: boolean): LyricLine[] {
  if (songId === QUICK_LYRICS_ID) return quickLyricLines(paste, showLabels);
  const song = songId === null ? undefined : songs.find((candidate) => candidate.id === songId);
  return song ? songLyricLines(song, showLabels) : [];
}

/** Whether two lines belong to the same section occurrence (by key, else by label). */
function sameSection(a: LyricLine, b: LyricLine): boolean {
  if (a.sectionKey && b.sectionKey) return a.sectionKey === b.sectionKey;
  return a.sectionLabel === b.sectionLabel;
}

/** The Lyrics content of the page that starts at `index`; null when there is no line. */
export function buildLyricLowerThird(lines: LyricLine[], index: number, perDisplay: number): LowerThirdData | null {
  const line = lines[index];
  if (!line) return null;
  const next = lines[index + 1];
  const line2 = perDisplay === 2 && next && sameSection(line, next) ? next.text : null;
  return { kind: 'Lyrics', data: { line1: line.text, line2, section_label: line.sectionLabel } };
}

/** The first line of every page, ascending. */
export function lyricPageStarts(lines: LyricLine[], perDisplay: number): number[] {
  const starts: number[] = [];
  let start = 0;
  while (start < lines.length) {
    starts.push(start);
    const key = lines[start].sectionKey;
    let count = 0;
    while (count < perDisplay && start + count < lines.length && (!key || lines[start + count].sectionKey === key)) {
      count += 1;
    }
    start += Math.max(1, count);
  }
  return starts;
}

/** The page start one step from `current`: forward the first start after it (else
 *  the last), backward the last start before it (else the first). */
export function stepLyricPage(lines: LyricLine[], current: number, perDisplay: number, direction: 1 | -1): number {
  const starts = lyricPageStarts(lines, perDisplay);
  if (starts.length === 0) return 0;
  if (direction > 0) return starts.find((start) => start > current) ?? starts[starts.length - 1];
  return [...starts].reverse().find((start) => start < current) ?? starts[0];
}

/** The template a song's lyric lower third is shown in: the song's own when the
 *  library still holds it, else the active template. */
export function songLowerThirdTemplate(
  songId: string | null,
  songs: Song[],
  library: LtTemplate[],
  active: LtTemplate,
): LtTemplate {
  if (!songId) return active;
  const wanted = songs.find((song) => song.id === songId)?.lt_template_id;
  if (!wanted) return active;
  return library.find((template) => template.id === wanted) ?? active;
}

/** The song that "Save as Song" stores from a quick paste: one "QUICK" section of
 *  the non-blank lines as pasted, and an empty id so the back end makes a new song. */
export function quickLyricsSong(paste: string, now: Date): Song {
  const song = {
    id: '',
    title: `Quick Lyrics ${now.toLocaleDateString()}`,
    sections: [{ id: null, label: 'QUICK', lines: paste.split('\n').filter((line) => line.trim() !== '') }],
    arrangement: ['QUICK'],
    style: 'LowerThird',
  };
  // Only these members: the back end fills every other one with its default.
  return song as Song;
}
