// The element and slide operations of the editor as pure functions over immutable
// records: each answers a new list (or slide) and leaves its input alone, so the
// history can share whatever an operation did not touch.
import type { CustomPresentation, JsonValue, SlideElement, Verse } from '../generated/contract';
import { isRecord } from '../lib/records';
import type { EditorSlide } from '../slides/layouts';
import { newUuid } from '../store/items';
import { boxOf, normaliseBox, round2, wrapAngle } from './geometry';

/** The deck the editor works on: the stored deck's keys, with slides that may leave keys unset. */
export interface EditorDeck extends Omit<CustomPresentation, 'slides'> {
  slides: EditorSlide[];
  [key: string]: unknown;
}

const z = (element: SlideElement) => (typeof element.z_index === 'number' ? element.z_index : 0);
const byZ = (a: SlideElement, b: SlideElement) => z(a) - z(b);
export const sortedByZ = (elements: readonly SlideElement[]): SlideElement[] => [...elements].sort(byZ);

/** The selection with every element sharing a group with a selected one. */
export function effectiveSelection(elements: readonly SlideElement[], selection: readonly string[]): string[] {
  const chosen = new Set(selection);
  const groups = new Set(
    elements.filter((element) => chosen.has(element.id) && element.groupId).map((element) => element.groupId),
  );
  return elements
    .filter((element) => chosen.has(element.id) || (element.groupId && groups.has(element.groupId)))
    .map((element) => element.id);
}

/** Merges a change into one element and puts its box through the box rule. */
export function updateElement(
  elements: readonly SlideElement[],
  id: string,
  change: Partial<SlideElement>,
): SlideElement[] {
  return elements.map((element) => (element.id === id ? normaliseBox({ ...element, ...change }) : element));
}

/** Applies a change to each listed element that is not locked. */
export function mapUnlocked(
  elements: readonly SlideElement[],
  ids: readonly string[],
  change: (element: SlideElement) => Partial<SlideElement>,
): SlideElement[] {
  const wanted = new Set(ids);
  return elements.map((element) =>
    wanted.has(element.id) && !element.locked ? normaliseBox({ ...element, ...change(element) }) : element,
  );
}

/** Deletes the selection with its group mates, except locked elements; answers the list and what stays selected. */
export function deleteSelection(elements: readonly SlideElement[], selection: readonly string[]) {
  const doomed = new Set(effectiveSelection(elements, selection));
  const left = elements.filter((element) => !doomed.has(element.id) || element.locked);
  return { elements: left, selection: left.filter((element) => doomed.has(element.id)).map((element) => element.id) };
}

/** Copies of the effective selection, +3 in x and y, stacked in front; the copies become the selection. */
export function duplicateSelection(elements: readonly SlideElement[], selection: readonly string[]) {
  const chosen = new Set(effectiveSelection(elements, selection));
  let next = elements.length;
  // Copies of a group form a group of their own: sharing the original's id would
  // make every later move or delete of the copies take the originals along.
  const groups = new Map<string, string>();
  const copyGroup = (groupId: string | null) => {
    if (!groupId) return groupId;
    if (!groups.has(groupId)) groups.set(groupId, newUuid());
    return groups.get(groupId)!;
  };
  const copies = elements
    .filter((element) => chosen.has(element.id))
    .map((element) => {
      next += 1;
      const groupId = copyGroup(element.groupId);
      return { ...element, id: newUuid(), x: boxOf(element).x + 3, y: boxOf(element).y + 3, z_index: next, groupId };
    });
  return { elements: [...elements, ...copies], selection: copies.map((copy) => copy.id) };
}

/** One copy of one element, same box, in front of the others (Alt-drag, the inspector). */
export function duplicateOne(elements: readonly SlideElement[], id: string) {
  const source = elements.find((element) => element.id === id);
  if (!source) return null;
  const copy = { ...source, id: newUuid(), z_index: elements.length + 1 };
  return { elements: [...elements, copy], copy };
}

/** One new group id for the selected ungrouped elements, when there are two or more of them. */
export function groupSelection(elements: readonly SlideElement[], selection: readonly string[]) {
  const chosen = new Set(selection);
  const loose = elements.filter((element) => chosen.has(element.id) && !element.groupId);
  if (loose.length < 2) return null;
  const groupId = newUuid();
  const ids = new Set(loose.map((element) => element.id));
  return {
    elements: elements.map((element) => (ids.has(element.id) ? { ...element, groupId } : element)),
    count: loose.length,
  };
}

/** Every member of every group with a selected member leaves its group; null when none is grouped. */
export function ungroupSelection(elements: readonly SlideElement[], selection: readonly string[]) {
  const chosen = new Set(selection);
  const groups = new Set(
    elements.filter((element) => chosen.has(element.id) && element.groupId).map((element) => element.groupId),
  );
  if (groups.size === 0) return null;
  return elements.map((element) =>
    element.groupId && groups.has(element.groupId) ? { ...element, groupId: null } : element,
  );
}

export type Alignment = 'left' | 'center' | 'right' | 'top' | 'middle' | 'bottom';

/** Each selected element alone against the slide. */
export function alignSelection(elements: readonly SlideElement[], selection: readonly string[], how: Alignment) {
  return mapUnlocked(elements, selection, (element) => {
    const { w, h } = boxOf(element);
    switch (how) {
      case 'left':
        return { x: 0 };
      case 'center':
        return { x: (100 - w) / 2 };
      case 'right':
        return { x: 100 - w };
      case 'top':
        return { y: 0 };
      case 'middle':
        return { y: (100 - h) / 2 };
      case 'bottom':
        return { y: 100 - h };
    }
  });
}

export type LayerMove = 'forward' | 'backward' | 'front' | 'back';

/** Moves one element in the stacking order; the list comes back sorted by z_index. */
export function reorderLayer(elements: readonly SlideElement[], id: string, move: LayerMove): SlideElement[] {
  const sorted = sortedByZ(elements);
  const index = sorted.findIndex((element) => element.id === id);
  if (index < 0) return [...elements];
  const target = sorted[index];
  const set = (element: SlideElement, zIndex: number) =>
    (sorted[sorted.indexOf(element)] = { ...element, z_index: zIndex });
  if (move === 'forward' || move === 'backward') {
    const other = sorted[move === 'forward' ? index + 1 : index - 1];
    if (!other) return sorted;
    const mine = z(target);
    set(target, z(other));
    set(other, mine);
  } else if (move === 'front') set(target, Math.max(...sorted.map(z)) + 1);
  else set(target, Math.min(...sorted.map(z)) - 1);
  return sortedByZ(sorted);
}

/** The lowest-z selected element (the one the layer buttons and Enter act on), or null. */
export function lowestSelected(elements: readonly SlideElement[], selection: readonly string[], kind?: string) {
  const chosen = new Set(selection);
  return sortedByZ(elements).find((element) => chosen.has(element.id) && (!kind || element.kind === kind)) ?? null;
}

/** Nudges the selected unlocked elements, positions to two decimals. */
export function nudge(elements: readonly SlideElement[], selection: readonly string[], dx: number, dy: number) {
  return mapUnlocked(elements, effectiveSelection(elements, selection), (element) => ({
    x: round2(boxOf(element).x + dx),
    y: round2(boxOf(element).y + dy),
  }));
}

/** Turns the selected unlocked elements by a step, keeping the angle in −180..180. */
export function rotateBy(elements: readonly SlideElement[], selection: readonly string[], step: number) {
  return mapUnlocked(elements, selection, (element) => ({ rotation: wrapAngle((element.rotation ?? 0) + step) }));
}

const themeFontSize = (theme: JsonValue | null): number | null =>
  isRecord(theme) && typeof theme.defaultFontSize === 'number' ? theme.defaultFontSize : null;

/** Font size of each selected unlocked text element by a step, rounded, within 8..600. */
export function fontStep(
  elements: readonly SlideElement[],
  selection: readonly string[],
  step: number,
  theme: JsonValue | null,
) {
  const texts = effectiveSelection(elements, selection).filter((id) =>
    elements.some((element) => element.id === id && element.kind === 'text'),
  );
  return mapUnlocked(elements, texts, (element) => ({
    font_size: Math.min(600, Math.max(8, Math.round((element.font_size ?? themeFontSize(theme) ?? 32) + step))),
  }));
}

/** Tab order: the next (or previous) element by ascending z after the first selected one, wrapping. */
export function cycleSelection(elements: readonly SlideElement[], selection: readonly string[], step: 1 | -1) {
  const sorted = sortedByZ(elements);
  if (sorted.length === 0) return null;
  const at = selection.length > 0 ? sorted.findIndex((element) => element.id === selection[0]) : -1;
  if (at < 0) return sorted[step === 1 ? 0 : sorted.length - 1].id;
  return sorted[(at + step + sorted.length) % sorted.length].id;
}

/** A deep copy of a slide with a new id and new element ids. */
export function duplicateSlide(slide: EditorSlide): EditorSlide {
  const copy = JSON.parse(JSON.stringify(slide)) as EditorSlide;
  return { ...copy, id: newUuid(), elements: copy.elements.map((element) => ({ ...element, id: newUuid() })) };
}

/** A list with the item at `from` moved to `to`. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

export type VerseLike = Pick<Verse, 'book' | 'chapter' | 'verse' | 'verse_end' | 'text' | 'version'>;

/** The text box of a picked verse: its text, then "— " and the reference (and the version from the Bible picker). */
export function verseElementContent(verse: VerseLike, fromPicker: boolean): string {
  const end = verse.verse_end !== undefined && verse.verse_end > verse.verse ? `-${verse.verse_end}` : '';
  const reference = `${verse.book} ${verse.chapter}:${verse.verse}${end}`;
  return fromPicker ? `${verse.text}\n\n— ${reference} (${verse.version})` : `${verse.text}\n— ${reference}`;
}

/**
 * A picked picture or video: into the one selected element of that kind, else a new
 * element from `create`; null when the pick went into the selected element.
 */
export function placeMedia(
  elements: readonly SlideElement[],
  selection: readonly string[],
  kind: 'image' | 'video',
  path: string,
): { elements: SlideElement[]; placedId: string } | null {
  const only = selection.length === 1 ? elements.find((element) => element.id === selection[0]) : undefined;
  if (!only || only.kind !== kind) return null;
  return {
    elements: elements.map((element) => (element.id === only.id ? { ...element, content: path } : element)),
    placedId: only.id,
  };
}
