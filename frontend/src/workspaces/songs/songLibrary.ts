// The songs workspace's rules and library actions. The rules are pure (a new song,
// the editor's section and step edits, the filters, the auto-advance field); the
// actions call the back end and change the store only after it answered, so a
// failed save, import, copy or delete leaves every list as it was, and each says
// why in the console's error banner.
import type { LyricSection, Song, SongArrangementStep, SongListing } from '../../generated/contract';
import { invoke, messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { fetchSong, publishSongs, songStored } from '../../store/songCache';
import {
  CHORDS_WARNING,
  EMPTY_INPUT_WARNING,
  TOO_LARGE_WARNING,
  TOO_MANY_LINES_WARNING,
  type ParseResult,
} from '../../songs/parseLyrics';
import {
  normalizeSong,
  songNeedsMetadata,
  SONG_NEEDS_LINE,
  SONG_NEEDS_SECTION,
  SONG_NEEDS_TITLE,
} from '../../songs/songFunctions';
import type { TranslationKey } from '../../ui/i18n/en';

export type SongSource = 'mine' | 'library';
export type ModeFilter = 'all' | 'full' | 'overlay';
export type MetadataFilter = 'all' | 'needs-metadata';

/** A new song: no id, no title, one empty "Verse 1", shown as a lower third. */
export function newSong(): Song {
  return normalizeSong({
    id: '',
    title: '',
    author: '',
    copyright: null,
    ccli: null,
    key: null,
    sections: [{ id: newUuid(), label: 'Verse 1', lines: [''] }],
    arrangement: [],
    arrangement_steps: null,
    schema_version: null,
    style: 'LowerThird',
    font: null,
    font_size: null,
    font_weight: null,
    color: null,
    background: null,
    lt_template_id: null,
  });
}

/** The filters of the library list, after the search. */
export function passesFilters(song: SongListing | Song, mode: ModeFilter, metadata: MetadataFilter): boolean {
  if (mode === 'full' && song.style !== 'FullSlide') return false;
  if (mode === 'overlay' && song.style === 'FullSlide') return false;
  return metadata === 'all' || songNeedsMetadata(song);
}

/** A text area's lines: cut at each line break, trailing blank lines dropped, others kept. */
export function linesFromText(text: string): string[] {
  const lines = text.split(/\r?\n/);
  while (lines.length > 0 && lines[lines.length - 1].trim() === '') lines.pop();
  return lines;
}

/** The label of an added section: one past the sections already called verse. */
export function nextVerseLabel(sections: readonly LyricSection[]): string {
  return `Verse ${sections.filter((section) => /^verse\b/i.test(section.label.trim())).length + 1}`;
}

/** The song with its order given by `steps` alone: the label order is derived from the
 *  steps when the song is saved, so an emptied order stays empty until then. */
export function withSteps(song: Song, steps: SongArrangementStep[]): Song {
  return { ...song, arrangement_steps: steps, arrangement: [] };
}

/** The song with new sections; the sung order follows: the same set of sections keeps its
 *  steps (moving a section does not reorder the song), removed sections lose theirs and
 *  each new section gets one step at the end. */
export function withSections(song: Song, sections: LyricSection[]): Song {
  const before = new Set(song.sections.map((section) => section.id));
  const after = new Set(sections.map((section) => section.id));
  const same = before.size === after.size && [...before].every((id) => after.has(id));
  if (same) return { ...song, sections };
  const kept = (song.arrangement_steps ?? []).filter((step) => after.has(step.section_id));
  const added = sections
    .filter((section) => !before.has(section.id))
    .map((section) => ({ section_id: section.id as string }));
  return withSteps({ ...song, sections }, [...kept, ...added]);
}

const blank = (value: string | null | undefined) => (value ?? '').trim() === '';

/** Parsed sections as song sections, each with a new id, and the sung order the text gave
 *  (as steps over those ids), or no steps when it gave none. */
function parsedSections(
  parsed: Pick<ParseResult, 'sections' | 'order'>,
  label: (section: ParseResult['sections'][number]) => string,
): { sections: LyricSection[]; steps: SongArrangementStep[] } {
  const sections = parsed.sections.map((section) => ({
    id: newUuid(),
    label: label(section),
    lines: [...section.lines],
  }));
  const steps = (parsed.order ?? [])
    .filter((at) => at >= 0 && at < sections.length)
    .map((at) => ({ section_id: sections[at].id }));
  return { sections, steps };
}

/** "Use these lyrics": credits the operator typed stay, blank ones come from the parse,
 *  the sections are replaced (each with a new id) and the order is the text's own, or
 *  starts afresh. */
export function applyParsedLyrics(song: Song, parsed: ParseResult): Song {
  const pick = (own: string | null, found: string | undefined) => (blank(own) ? (found ?? own) : own);
  const { sections, steps } = parsedSections(parsed, (section) =>
    section.label.trim() === '' ? 'Verse 1' : section.label,
  );
  return {
    ...song,
    title: blank(song.title) ? parsed.title.trim() || 'Untitled' : song.title,
    author: pick(song.author, parsed.author),
    copyright: pick(song.copyright, parsed.copyright),
    ccli: pick(song.ccli, parsed.ccli),
    key: pick(song.key, parsed.key),
    sections,
    arrangement: [],
    arrangement_steps: steps,
  };
}

/** The auto-advance seconds: 1 to 30, anything else clamped, a non-number 1. */
export function clampAutoSeconds(value: string): number {
  const number = Math.round(Number(value));
  if (value.trim() === '' || !Number.isFinite(number)) return 1;
  return Math.min(30, Math.max(1, number));
}

/** Whether two display items are the same song page (a missing style is a lower third). */
export function sameSongPage(a: DisplayItem | null, b: DisplayItem | null): boolean {
  if (!a || !b || a.type !== 'Song' || b.type !== 'Song') return false;
  return (
    a.data.song_id === b.data.song_id &&
    a.data.slide_index === b.data.slide_index &&
    (a.data.style || 'LowerThird') === (b.data.style || 'LowerThird')
  );
}

/** Whether the item is a page of the song, in any mode. */
export const isPageOfSong = (item: DisplayItem | null, songId: string | null | undefined): boolean =>
  item?.type === 'Song' && Boolean(songId) && item.data.song_id === songId;

/** Whether the text holds a chord marker ("[" and a capital A to G). */
export const hasChords = (text: string): boolean => /\[[A-G]/.test(text);

/** The key of a fixed sentence of the song rules, so it is shown in the operator's language. */
const SENTENCE_KEYS: Record<string, TranslationKey> = {
  [SONG_NEEDS_TITLE]: 'songs.check.title',
  [SONG_NEEDS_SECTION]: 'songs.check.section',
  [SONG_NEEDS_LINE]: 'songs.check.line',
  [EMPTY_INPUT_WARNING]: 'songs.warning.empty',
  [CHORDS_WARNING]: 'songs.warning.chords',
  [TOO_LARGE_WARNING]: 'songs.warning.tooLarge',
  [TOO_MANY_LINES_WARNING]: 'songs.warning.tooManyLines',
};

/** A rule's sentence in the current language (an unknown one as it stands). */
export function ruleSentence(sentence: string, t: (key: TranslationKey) => string): string {
  const key = SENTENCE_KEYS[sentence];
  return key ? t(key) : sentence;
}

export interface ImportCredits {
  title: string;
  author: string;
  copyright: string;
  ccli: string;
  key: string;
}

const report = (prefix: string, error: unknown) =>
  consoleStore.getState().setBackendError(`${prefix}${messageOf(error)}`);

/** Stores a song; on success it joins My songs (in its place when known, else the list is
 *  sorted again) and the other windows hear of it. Null after a failure, which is shown. */
async function store(song: Song, failurePrefix: string): Promise<Song | null> {
  let saved: Song;
  try {
    saved = normalizeSong(await invoke('save_song', { song: normalizeSong(song) }));
  } catch (error) {
    report(failurePrefix, error);
    return null;
  }
  songStored(saved);
  await publishSongs([saved.id]);
  return saved;
}

/** Both lists again from the back end. */
export async function reloadSongs(): Promise<boolean> {
  try {
    const [songs, hymns] = await Promise.all([invoke('list_songs'), invoke('get_hymn_library')]);
    const state = consoleStore.getState();
    // Whole songs are fetched again as they are needed, so none older than the list stays.
    state.forgetSongs([...state.songCache.keys()]);
    state.setSongs(songs);
    state.setHymnLibrary(hymns);
    return true;
  } catch (error) {
    report('Songs failed to load: ', error);
    return false;
  }
}

export const saveSong = (song: Song): Promise<Song | null> => store(song, 'Save failed: ');

/** A copy of a song (one of mine or a hymn) under a new id. */
export async function copySong(id: string): Promise<Song | null> {
  const song = await fetchSong(id);
  return song ? store({ ...structuredClone(song), id: '' }, 'Copy failed: ') : null;
}

/** A new song of parsed sections and the credits as edited, sung in the text's own order
 *  when it gave one. */
export function importSong(
  sections: ParseResult['sections'],
  credits: ImportCredits,
  order?: number[],
): Promise<Song | null> {
  const parsed = parsedSections({ sections, order }, (section) => section.label);
  const song: Song = {
    ...newSong(),
    title: credits.title.trim() || 'Untitled',
    author: credits.author,
    copyright: credits.copyright,
    ccli: credits.ccli,
    key: credits.key,
    sections: sections.length > 0 ? parsed.sections : [{ id: null, label: 'Verse 1', lines: [''] }],
    arrangement: [],
    arrangement_steps: parsed.steps.length > 0 ? parsed.steps : null,
  };
  return store(song, 'Import failed: ');
}

export async function deleteSong(id: string): Promise<boolean> {
  try {
    await invoke('delete_song', { id });
  } catch (error) {
    report('Delete failed: ', error);
    return false;
  }
  consoleStore.getState().dropSong(id);
  await publishSongs([id]);
  return true;
}
