// Lyric text import: a pasted or opened text becomes a title, credits and lyric
// sections. Four forms are tried in a fixed order: OpenLyrics XML, ChordPro,
// labelled sections and plain text. Changes nothing; the caller decides what to do.

export type LyricFormat = 'openlyrics' | 'chordpro' | 'sections' | 'plain';

export interface ParsedSection {
  label: string;
  lines: string[];
}

export interface ParseResult {
  title: string;
  author?: string;
  copyright?: string;
  ccli?: string;
  key?: string;
  sections: ParsedSection[];
  /** The sung order as positions in `sections`, when the text gives one (OpenLyrics). */
  order?: number[];
  format: LyricFormat;
  warnings: string[];
  chordsDetected: boolean;
}

/** The most text an import reads: far beyond any song, small enough to parse at once. */
export const MAX_LYRIC_TEXT_BYTES = 2 * 1024 * 1024;
export const EMPTY_INPUT_WARNING = 'Empty input — no content to import.';
export const CHORDS_WARNING = 'Chord markers were detected and removed from the lyric lines.';
export const TOO_LARGE_WARNING = 'The text is larger than 2 MiB and was not imported.';
/** The most lyric lines one song holds: a long hymn has a few hundred, and the runner
 *  lists a row for every page, so a whole songbook pasted at once stays out. */
export const MAX_SONG_LINES = 1000;
export const TOO_MANY_LINES_WARNING =
  'The text holds more than 1,000 lyric lines, more than one song may hold, and was not imported. Split it into several songs.';

type Credits = Pick<ParseResult, 'author' | 'copyright' | 'ccli' | 'key'>;

const emptyResult = (warnings: string[]): ParseResult => ({
  title: '',
  sections: [],
  format: 'plain',
  warnings,
  chordsDetected: false,
});

/** UTF-8 length without building the bytes. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let index = 0; index < text.length; index++) {
    const code = text.charCodeAt(index);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff) {
      bytes += 4;
      index += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** The detected form and its result; always a result. */
export function parseLyrics(text: string): { detected: LyricFormat; result: ParseResult } {
  if (text.length > MAX_LYRIC_TEXT_BYTES || utf8Length(text) > MAX_LYRIC_TEXT_BYTES) {
    return { detected: 'plain', result: emptyResult([TOO_LARGE_WARNING]) };
  }
  const parsed = parseWithinBounds(text);
  const lines = parsed.result.sections.reduce((count, section) => count + section.lines.length, 0);
  if (lines > MAX_SONG_LINES) return { detected: parsed.detected, result: emptyResult([TOO_MANY_LINES_WARNING]) };
  return parsed;
}

function parseWithinBounds(text: string): { detected: LyricFormat; result: ParseResult } {
  const trimmed = text.trim();
  if (trimmed === '') return { detected: 'plain', result: emptyResult([EMPTY_INPUT_WARNING]) };
  if (trimmed.startsWith('<')) {
    const open = parseOpenLyrics(trimmed);
    if (open) return { detected: 'openlyrics', result: open };
  }
  const chordPro = parseChordPro(trimmed);
  if (chordPro && chordPro.sections.length > 0 && (chordPro.chordsDetected || /\{[^}]+\}/.test(trimmed))) {
    return { detected: 'chordpro', result: chordPro };
  }
  const sections = parseSectionText(trimmed);
  if (sections && sections.sections.length > 1) return { detected: 'sections', result: sections };
  return { detected: 'plain', result: parsePlainLyrics(trimmed) ?? emptyResult([]) };
}

// ---- OpenLyrics XML -------------------------------------------------------

const OPEN_LYRICS_LABELS: Record<string, string> = {
  v1: 'Verse 1',
  v2: 'Verse 2',
  v3: 'Verse 3',
  v4: 'Verse 4',
  v5: 'Verse 5',
  c1: 'Chorus',
  c2: 'Chorus',
  b1: 'Bridge',
  p1: 'Pre-Chorus',
};
const SECTION_ELEMENTS = new Set(['verse', 'chorus', 'bridge', 'preChorus']);

/** A section's label from its OpenLyrics name: the format names a chorus c, a bridge b and
 *  a pre-chorus p, each with an optional number. */
function openLyricsLabel(name: string): string {
  const known = OPEN_LYRICS_LABELS[name];
  if (known) return known;
  if (/^c\d*$/.test(name)) return 'Chorus';
  if (/^b\d*$/.test(name)) return 'Bridge';
  if (/^p\d*$/.test(name)) return 'Pre-Chorus';
  return name;
}

/** The sung order of `verseOrder` ("v1 c v2 c b c") as positions among the sections by
 *  their names; a name that no section has is left out, and letter case is forgiven. */
function openLyricsOrder(verseOrder: string, names: readonly string[]): number[] | undefined {
  const order: number[] = [];
  for (const token of verseOrder.split(/\s+/).filter((part) => part !== '')) {
    let at = names.indexOf(token);
    if (at < 0) at = names.findIndex((name) => name.toLowerCase() === token.toLowerCase());
    if (at >= 0) order.push(at);
  }
  return order.length > 0 ? order : undefined;
}

const firstNamed = (root: Element | Document | null | undefined, name: string): Element | null =>
  root ? (root.getElementsByTagName(name)[0] ?? null) : null;

/** A document type or entity declaration: the engine's parser expands nested entities
 *  without a bound, so such a text never reaches it. */
const DECLARES_ENTITIES = /<!DOCTYPE|<!ENTITY/i;

/** The stretches of a `lines` element between its line breaks, trimmed, empty ones dropped. */
function linesOf(element: Element): string[] {
  const stretches: string[] = [''];
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === 1 && (child as Element).localName === 'br') stretches.push('');
      else if (child.nodeType === 1) walk(child);
      else if (child.nodeType === 3 || child.nodeType === 4) stretches[stretches.length - 1] += child.nodeValue ?? '';
    }
  };
  walk(element);
  return stretches.map((stretch) => stretch.trim()).filter((stretch) => stretch !== '');
}

export function parseOpenLyrics(text: string): ParseResult | null {
  if (DECLARES_ENTITIES.test(text)) return null;
  let document: Document;
  try {
    document = new DOMParser().parseFromString(text, 'application/xml');
  } catch {
    return null;
  }
  // A document that is not well formed: engines differ on what they keep beside the
  // error (WebKit keeps the part before it), so nothing of it is taken.
  if (document.getElementsByTagName('parsererror').length > 0) return null;
  const song = firstNamed(document, 'song');
  if (!song) return null;
  const properties = firstNamed(song, 'properties');
  const title = (firstNamed(firstNamed(properties, 'titles'), 'title')?.textContent ?? '').trim();
  if (title === '') return null;
  const credit = (element: Element | null): string | undefined => {
    const value = (element?.textContent ?? '').trim();
    return value === '' ? undefined : value;
  };
  const credits: Credits = {};
  const author = credit(firstNamed(firstNamed(properties, 'authors'), 'author'));
  const copyright = credit(firstNamed(properties, 'copyright'));
  const ccli = credit(firstNamed(properties, 'ccliNo'));
  const key = credit(firstNamed(properties, 'key'));
  if (author !== undefined) credits.author = author;
  if (copyright !== undefined) credits.copyright = copyright;
  if (ccli !== undefined) credits.ccli = ccli;
  if (key !== undefined) credits.key = key;

  const lyrics = firstNamed(song, 'lyrics');
  const sections: ParsedSection[] = [];
  const names: string[] = [];
  for (const element of lyrics ? Array.from(lyrics.getElementsByTagName('*')) : []) {
    if (!SECTION_ELEMENTS.has(element.localName)) continue;
    const name = element.getAttribute('name') || element.localName;
    const lines = Array.from(element.getElementsByTagName('lines')).flatMap(linesOf);
    if (lines.length === 0) continue;
    sections.push({ label: openLyricsLabel(name), lines });
    names.push(name);
  }
  if (sections.length === 0) return null;
  const order = openLyricsOrder(firstNamed(properties, 'verseOrder')?.textContent ?? '', names);
  return {
    title,
    ...credits,
    sections,
    ...(order ? { order } : {}),
    format: 'openlyrics',
    warnings: [],
    chordsDetected: false,
  };
}

// ---- ChordPro -------------------------------------------------------------

const CHORDPRO_META = /^\{\s*(title|key|author|copyright|ccli|ccli_no|ccli_number|comments)\s*:\s*(.+)\}$/i;
const CHORDPRO_SECTION_WORD = /^(verse|chorus|bridge|prechorus|outro|intro|coda|tag)\b/i;

const capitalised = (text: string): string => text.charAt(0).toUpperCase() + text.slice(1).toLowerCase();

export function parseChordPro(text: string): ParseResult | null {
  const result: ParseResult = { title: '', sections: [], format: 'chordpro', warnings: [], chordsDetected: false };
  let label = 'Verse 1';
  let lines: string[] = [];
  const close = () => {
    if (lines.length > 0) result.sections.push({ label, lines });
    lines = [];
  };
  const verseCount = () => result.sections.filter((section) => section.label.startsWith('Verse')).length;
  for (const piece of text.split('\n')) {
    const line = piece.trim();
    if (line === '') continue;
    const meta = CHORDPRO_META.exec(line);
    if (meta) {
      const name = meta[1].toLowerCase();
      const value = meta[2].trim();
      if (name === 'comments') continue;
      if (name === 'ccli_no' || name === 'ccli_number' || name === 'ccli') result.ccli = value;
      else if (name === 'title') result.title = value;
      else result[name as 'key' | 'author' | 'copyright'] = value;
      continue;
    }
    if (line.startsWith('{') && line.endsWith('}')) {
      const inner = line.slice(1, -1).trim();
      if (inner.startsWith('soc') || inner.startsWith('start_of_chorus')) {
        close();
        label = 'Chorus';
      } else if (
        inner.startsWith('eoc') ||
        inner.startsWith('end_of_chorus') ||
        inner.startsWith('sov') ||
        inner.startsWith('start_of_verse')
      ) {
        close();
        label = `Verse ${verseCount() + 1}`;
      } else if (inner.startsWith('eov') || inner.startsWith('end_of_verse')) {
        // The verse goes on until the next section starts.
      } else if (CHORDPRO_SECTION_WORD.test(inner)) {
        close();
        label = capitalised(inner);
      }
      continue;
    }
    if (/\[[A-G]/.test(line)) result.chordsDetected = true;
    const lyric = line.replace(/\[[^\]]*\]/g, '').trim();
    if (lyric !== '') lines.push(lyric);
  }
  close();
  if (result.sections.length === 0) return null;
  if (result.chordsDetected) result.warnings = [CHORDS_WARNING];
  return result;
}

// ---- Labelled sections ----------------------------------------------------

const SECTION_FIELDS: [RegExp, keyof Credits | 'title'][] = [
  [/^title\s*:\s*(.+)$/i, 'title'],
  [/^author\s*:\s*(.+)$/i, 'author'],
  [/^copyright\s*:\s*(.+)$/i, 'copyright'],
  [/^ccli\s*:?\s*(.+)$/i, 'ccli'],
  [/^key\s*:\s*(.+)$/i, 'key'],
];
const SECTION_LABEL = /^(verse(?:\s*\d+)?|chorus|bridge|pre[-\s]?chorus|outro|intro|tag|ending|coda)(?::\s*)?$/i;

export function parseSectionText(text: string): ParseResult | null {
  const result: ParseResult = { title: '', sections: [], format: 'sections', warnings: [], chordsDetected: false };
  let label: string | null = null;
  let lines: string[] = [];
  let titled = false;
  const add = () => {
    if (lines.length > 0 && label !== null) result.sections.push({ label, lines });
  };
  for (const piece of text.split('\n')) {
    const line = piece.trim();
    if (line === '') continue;
    const field = SECTION_FIELDS.map(([pattern, name]) => [pattern.exec(line), name] as const).find(
      ([match]) => match !== null,
    );
    if (field) {
      const value = (field[0] as RegExpExecArray)[1].trim();
      if (value !== '') {
        if (field[1] === 'title') {
          result.title = value;
          titled = true;
        } else result[field[1]] = value;
        continue;
      }
    }
    const labelled = SECTION_LABEL.exec(line);
    if (labelled) {
      add();
      lines = [];
      const word = labelled[1];
      if (/^verse$/i.test(word)) {
        const numbered = result.sections.filter((section) => /^Verse\s*\d+$/.test(section.label)).length;
        label = `Verse ${numbered + 1}`;
      } else {
        label = capitalised(word);
      }
      continue;
    }
    if (label === null && result.sections.length === 0) {
      if (!titled) {
        result.title = line;
        titled = true;
      } else label = 'Verse 1';
    }
    lines.push(line);
  }
  add();
  if (result.sections.length === 0) return null;
  return result;
}

// ---- Plain text -----------------------------------------------------------

export function parsePlainLyrics(text: string): ParseResult | null {
  const lines = text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
  if (lines.length === 0) return null;
  return {
    title: lines[0],
    sections: [{ label: '', lines }],
    format: 'plain',
    warnings: [],
    chordsDetected: false,
  };
}
