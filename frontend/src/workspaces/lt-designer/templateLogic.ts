// The designer's rules with no UI: the default template, the library changes of
// save / duplicate / delete / import, the template file (its name, its text and
// the checked reading of one), the folder rule for background pictures, and the
// sample content of the preview.
import type { LowerThirdData } from '../../generated/contract';
import { DEFAULT_TEMPLATE } from '../../live/lowerThird/ltTemplate';
import type { LyricLine } from '../../live/lowerThird/lyricLines';
import type { LtTemplate } from '../../store/backend';

/** The built-in template, member by member: the renderer's own default. */
export { DEFAULT_TEMPLATE };

type Defaults = typeof DEFAULT_TEMPLATE;
/** The members the designer edits, with the defaults' types, plus the three the default lacks. */
export type TemplateMembers = { -readonly [K in keyof Defaults]: Defaults[K] extends string ? string : Defaults[K] } & {
  entryAnimation: string;
  exitAnimation: string;
  bgImagePath: string;
};
export type MemberName = keyof TemplateMembers;
type MemberType = 'text' | 'number' | 'boolean';

function typeOfDefault(value: unknown): MemberType {
  return typeof value === 'number' ? 'number' : typeof value === 'boolean' ? 'boolean' : 'text';
}

/** The JSON type each member the renderer reads must have. */
export const MEMBER_TYPES: Readonly<Record<MemberName, MemberType>> = {
  ...(Object.fromEntries(
    Object.entries(DEFAULT_TEMPLATE).map(([name, value]) => [name, typeOfDefault(value)]),
  ) as Record<keyof Defaults, MemberType>),
  entryAnimation: 'text',
  exitAnimation: 'text',
  bgImagePath: 'text',
};

/** What the renderer draws: the defaults with every member the template holds laid over them. */
export function effectiveTemplate(template: LtTemplate): TemplateMembers {
  return {
    entryAnimation: '',
    exitAnimation: '',
    bgImagePath: '',
    ...DEFAULT_TEMPLATE,
    ...template,
  } as TemplateMembers;
}

/** A member as the designer's controls show it: the template's own value when it has the right type, else the default. */
export function memberValue<K extends MemberName>(template: LtTemplate, name: K): TemplateMembers[K] {
  const held = template[name];
  if (typeof held === (MEMBER_TYPES[name] === 'text' ? 'string' : MEMBER_TYPES[name])) {
    return held as TemplateMembers[K];
  }
  return effectiveTemplate({ id: '', name: '' })[name];
}

// ---- The library ----

/** The library after a save: the template replaces its namesake by id, or comes last. */
export function librarySaving(library: readonly LtTemplate[], template: LtTemplate): LtTemplate[] {
  const at = library.findIndex((entry) => entry.id === template.id);
  if (at < 0) return [...library, template];
  return library.map((entry, index) => (index === at ? template : entry));
}

/** A copy of the template under a new id and the name followed by " Copy", and the library with it last. */
export function libraryDuplicating(
  library: readonly LtTemplate[],
  template: LtTemplate,
  newId: string,
): { library: LtTemplate[]; copy: LtTemplate } {
  const copy: LtTemplate = { ...template, id: newId, name: `${String(template.name ?? '')} Copy` };
  return { library: [...library, copy], copy };
}

/** The library without the template's id, and the one that becomes active; null when it would leave none. */
export function libraryDeleting(
  library: readonly LtTemplate[],
  id: string,
): { library: LtTemplate[]; next: LtTemplate } | null {
  if (library.length <= 1) return null;
  const rest = library.filter((entry) => entry.id !== id);
  if (rest.length === 0) return null;
  return { library: rest, next: rest[0] };
}

// ---- The template file ----

export const TEMPLATE_FILE_EXTENSION = 'lttemplate';
/** A template is a few dozen short members; a larger file is not one. */
export const MAX_TEMPLATE_FILE_BYTES = 256 * 1024;
/** Extra members travel along untouched, but no deeper than this. */
export const MAX_TEMPLATE_DEPTH = 16;

/** The name proposed on export: white-space runs made one underscore, lower case, the extension. */
export function templateFileName(name: string): string {
  return `${name.replace(/\s+/g, '_').toLowerCase()}.${TEMPLATE_FILE_EXTENSION}`;
}

/** The file's text: the template as held, two-space indentation. */
export function templateFileText(template: LtTemplate): string {
  return JSON.stringify(template, null, 2);
}

export type TemplateFileProblem =
  | { problem: 'too-large' }
  | { problem: 'not-json' }
  | { problem: 'not-a-template' }
  | { problem: 'too-deep' }
  | { problem: 'wrong-type'; member: string; expected: MemberType }
  | { problem: 'image-outside'; path: string };

export type TemplateFileReading = { ok: true; template: LtTemplate } | ({ ok: false } & TemplateFileProblem);

function utf8Length(text: string): number {
  // Every UTF-16 unit is at least one UTF-8 byte, so a long text is refused before it is encoded.
  if (text.length > MAX_TEMPLATE_FILE_BYTES) return text.length;
  return new TextEncoder().encode(text).length;
}

function depthOf(value: unknown, limit: number): number {
  if (value === null || typeof value !== 'object') return 0;
  if (limit <= 0) return 1;
  let deepest = 0;
  for (const inner of Object.values(value as Record<string, unknown>)) {
    deepest = Math.max(deepest, depthOf(inner, limit - 1));
    if (deepest >= limit) break;
  }
  return deepest + 1;
}

/**
 * Reads a template file's text: bounded in size, one JSON object, every member the
 * renderer reads of its type (null counts as absent), a background picture that obeys
 * the folder rule. The file's id is never kept; a file without a name takes `fallbackName`.
 */
export function readTemplateFile(
  text: string,
  options: { newId: string; appDataDir: string | null; fallbackName: string },
): TemplateFileReading {
  if (utf8Length(text) > MAX_TEMPLATE_FILE_BYTES) return { ok: false, problem: 'too-large' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, problem: 'not-json' };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value))
    return { ok: false, problem: 'not-a-template' };
  if (depthOf(value, MAX_TEMPLATE_DEPTH) > MAX_TEMPLATE_DEPTH) return { ok: false, problem: 'too-deep' };
  const record = value as Record<string, unknown>;
  for (const [member, expected] of Object.entries(MEMBER_TYPES)) {
    const held = record[member];
    if (held === undefined || held === null) continue;
    const actual = typeof held === 'string' ? 'text' : typeof held;
    if (actual !== expected) return { ok: false, problem: 'wrong-type', member, expected };
  }
  const image = record.bgImagePath;
  if (typeof image === 'string' && !obeysFolderRule(image, options.appDataDir)) {
    return { ok: false, problem: 'image-outside', path: image };
  }
  const name = typeof record.name === 'string' && record.name.trim() !== '' ? record.name : options.fallbackName;
  return { ok: true, template: { ...record, id: options.newId, name } };
}

/** The file's name without its folder and its template extension: the name of a file that has none inside. */
export function baseNameOf(path: string): string {
  const file = fileNameOf(path);
  const dot = file.toLowerCase().lastIndexOf(`.${TEMPLATE_FILE_EXTENSION}`);
  return dot > 0 ? file.slice(0, dot) : file;
}

/** The part after the last slash or backslash. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// ---- The folder rule ----

function looksAbsolute(path: string): boolean {
  return path.startsWith('/') || path.startsWith('\\') || /^[A-Za-z]:/.test(path);
}

/** The path's parts with "." and ".." applied; null when ".." climbs above the start. */
function normalParts(parts: string[]): string[] | null {
  const kept: string[] = [];
  for (const part of parts) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (kept.length === 0) return null;
      kept.pop();
    } else kept.push(part);
  }
  return kept;
}

const split = (path: string) => path.split(/[\\/]+/);

/**
 * A background picture must lie inside the app data folder: a relative path is taken
 * under its "media" folder and may not climb out of the data folder; an absolute one
 * must lie inside the data folder (unknown data folder: refused). An empty path names no
 * picture. Only the words of the path are judged; the asset scheme resolves links when
 * it serves the file.
 */
export function obeysFolderRule(path: string, appDataDir: string | null): boolean {
  if (path === '') return true;
  if (path.includes('\0')) return false;
  if (!looksAbsolute(path)) return normalParts(['media', ...split(path)]) !== null;
  if (!appDataDir) return false;
  const folder = normalParts(split(appDataDir));
  const target = normalParts(split(path));
  if (!folder || !target || target.length < folder.length) return false;
  const windows = /^[A-Za-z]:/.test(appDataDir);
  const same = (a: string, b: string) => (windows ? a.toLowerCase() === b.toLowerCase() : a === b);
  return folder.every((part, index) => same(part, target[index]));
}

// ---- Controls ----

/** What a native colour picker can hold: the value when it is "#" and six hex digits, else black. */
export function pickerColor(value: unknown): string {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : '#000000';
}

/** A number field's text read as a whole number, kept inside its range; empty or unreadable is the minimum. */
export function wholeNumber(text: string, min: number, max: number): number {
  const read = Number.parseInt(text, 10);
  if (!Number.isFinite(read)) return min;
  return Math.min(max, Math.max(min, read));
}

// ---- Preview ----

export type PreviewKind = 'nameplate' | 'lyrics' | 'freetext';

export interface PreviewSample {
  ltName: string;
  ltTitle: string;
  ltFreeText: string;
  ltLineIndex: number;
  ltLinesPerDisplay: number;
  lines: readonly LyricLine[];
}

/** The sample content the preview draws for a content kind. */
export function previewContent(kind: PreviewKind, sample: PreviewSample): LowerThirdData {
  if (kind === 'freetext') {
    return { kind: 'FreeText', data: { text: sample.ltFreeText || 'Custom broadcast message text goes here' } };
  }
  if (kind === 'lyrics') {
    const line = sample.lines[sample.ltLineIndex];
    const next = sample.lines[sample.ltLineIndex + 1];
    return {
      kind: 'Lyrics',
      data: {
        line1: line?.text || 'Amazing grace, how sweet the sound',
        line2: sample.ltLinesPerDisplay === 2 ? next?.text || 'That saved a wretch like me' : null,
        section_label: line?.sectionLabel || 'Verse 1',
      },
    };
  }
  return { kind: 'Nameplate', data: { name: sample.ltName || 'Full Name', title: sample.ltTitle || 'Title / Role' } };
}

/** The reference canvas: H from the settings (1080 when absent), W at 16:9. */
export function previewCanvas(referenceHeight: number | null | undefined): { width: number; height: number } {
  const height = Math.round(
    typeof referenceHeight === 'number' && Number.isFinite(referenceHeight) ? referenceHeight : 1080,
  );
  return { width: Math.round((height * 16) / 9), height };
}
