// The presentation file of export and import: the working deck with the format
// version and the export time, two-space indented. A file read back is outside
// input: bounded in depth, checked for the members the editor relies on, its media
// paths kept to the library's folders, and every id made new so that an import never
// overwrites a stored deck.
import { isRecord } from '../lib/records';
import { newUuid } from '../store/items';
import { obeysFolderRule } from '../workspaces/lt-designer/templateLogic';
import type { EditorDeck } from './elementOps';

export const DECK_FILE_SUFFIX = '.quorvane-deck.json';
const MAX_DEPTH = 64;

/** The offered file name: every character other than A–Z, a–z and 0–9 as "_". */
export const deckFileName = (name: string): string => `${name.replace(/[^A-Za-z0-9]/g, '_')}${DECK_FILE_SUFFIX}`;

export function deckFileText(deck: EditorDeck, exportedAt: number): string {
  return JSON.stringify({ version: 2, presentation: deck, exported_at: exportedAt }, null, 2);
}

export type DeckFileReading =
  | { ok: true; deck: EditorDeck }
  | { ok: false; problem: 'unreadable'; error: string }
  | { ok: false; problem: 'null' | 'missing-fields' | 'too-deep' }
  | { ok: false; problem: 'media-outside'; path: string };

function deeperThan(value: unknown, limit: number): boolean {
  // Iterative, so a hostile file cannot exhaust the stack before the bound is seen.
  const stack: Array<[unknown, number]> = [[value, 0]];
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    if (node === null || typeof node !== 'object') continue;
    if (depth >= limit) return true;
    for (const child of Object.values(node)) stack.push([child, depth + 1]);
  }
  return false;
}

/** The media paths a deck refers to: picture and video elements, picture and video backgrounds. */
function mediaPaths(slides: readonly unknown[]): string[] {
  const paths: string[] = [];
  for (const slide of slides) {
    if (!isRecord(slide)) continue;
    const background = slide.background;
    if (isRecord(background) && (background.type === 'image' || background.type === 'video'))
      if (typeof background.value === 'string') paths.push(background.value);
    for (const key of ['backgroundImage', 'backgroundVideo', 'background_image', 'background_video'])
      if (typeof slide[key] === 'string') paths.push(slide[key] as string);
    for (const element of Array.isArray(slide.elements) ? slide.elements : [])
      if (
        isRecord(element) &&
        (element.kind === 'image' || element.kind === 'video') &&
        typeof element.content === 'string'
      )
        paths.push(element.content);
  }
  return paths;
}

/** A deck file's text read for import; the deck comes back with new ids and " (Imported)". */
export function readDeckFile(text: string, appDataDir: string | null): DeckFileReading {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { ok: false, problem: 'unreadable', error: error instanceof Error ? error.message : String(error) };
  }
  if (parsed === null) return { ok: false, problem: 'null' };
  if (deeperThan(parsed, MAX_DEPTH)) return { ok: false, problem: 'too-deep' };
  const presentation = isRecord(parsed) ? parsed.presentation : undefined;
  if (
    !isRecord(presentation) ||
    typeof presentation.id !== 'string' ||
    !Array.isArray(presentation.slides) ||
    !presentation.slides.every(
      (slide) => isRecord(slide) && (slide.elements === undefined || Array.isArray(slide.elements)),
    )
  )
    return { ok: false, problem: 'missing-fields' };
  const outside = mediaPaths(presentation.slides).find((path) => !obeysFolderRule(path, appDataDir));
  if (outside !== undefined) return { ok: false, problem: 'media-outside', path: outside };
  const slides = presentation.slides.map((slide) => {
    const record = slide as Record<string, unknown>;
    const elements = Array.isArray(record.elements) ? record.elements : [];
    return {
      ...record,
      id: newUuid(),
      background: record.background ?? null,
      elements: elements.filter(isRecord).map((element) => ({ ...element, id: newUuid() })),
    };
  });
  const name = typeof presentation.name === 'string' ? presentation.name : '';
  return {
    ok: true,
    deck: {
      ...(presentation as Record<string, unknown>),
      id: newUuid(),
      name: `${name} (Imported)`,
      slides,
      version: typeof presentation.version === 'number' ? presentation.version : null,
      theme: presentation.theme ?? null,
      masters: presentation.masters ?? null,
    } as EditorDeck,
  };
}
