// Masters: slide-shaped records kept in the deck's `masters` list. A slide follows a
// master through its `masterRef`; the master's text elements carry a role (title,
// body, footer), and while the master is edited a change to one of them reaches the
// text elements of that role on every slide that follows it.
import type { JsonValue, SlideBackground, SlideElement } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { cloneSlide } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { newUuid } from '../../store/items';
import { normaliseBox } from '../geometry';
import type { EditorDeck } from '../elementOps';

export interface SlideMaster {
  id: string;
  name: string;
  background: SlideBackground | null;
  elements: SlideElement[];
  [key: string]: unknown;
}

export type MasterRole = 'title' | 'body' | 'footer';

const isMaster = (value: unknown): value is SlideMaster =>
  isRecord(value) && typeof value.id === 'string' && Array.isArray(value.elements);

/** The deck's masters that can be read as such (anything else in the list is left alone). */
export function mastersOf(deck: Pick<EditorDeck, 'masters'>): SlideMaster[] {
  return Array.isArray(deck.masters) ? (deck.masters as unknown[]).filter(isMaster) : [];
}

export const masterById = (deck: Pick<EditorDeck, 'masters'>, id: string | null): SlideMaster | null =>
  id === null ? null : (mastersOf(deck).find((master) => master.id === id) ?? null);

const rawMasters = (deck: EditorDeck): unknown[] => (Array.isArray(deck.masters) ? [...deck.masters] : []);

/** The deck with one master replaced by id. */
export function withMaster(deck: EditorDeck, master: SlideMaster): EditorDeck {
  const masters = rawMasters(deck).map((entry) => (isMaster(entry) && entry.id === master.id ? master : entry));
  return { ...deck, masters: masters as JsonValue };
}

/** Roles by order among the slide's text elements: first title, last footer when more than two, else body. */
export function roleFor(index: number, count: number): MasterRole {
  if (index === 0) return 'title';
  if (count > 2 && index === count - 1) return 'footer';
  return 'body';
}

/** A master from a slide: its background and copies of its elements (same ids), texts given roles. */
export function masterFromSlide(slide: EditorSlide, name: string): SlideMaster {
  const copy = cloneSlide(slide);
  const textCount = copy.elements.filter((element) => element.kind === 'text').length;
  let textIndex = 0;
  const elements = copy.elements.map((element) =>
    element.kind === 'text' ? { ...element, role: roleFor(textIndex++, textCount) } : element,
  );
  return { id: newUuid(), name, background: copy.background ?? null, elements };
}

export const defaultMasterName = (deck: Pick<EditorDeck, 'masters'>) => mastersOf(deck).length + 1;

/** The deck with a master appended. */
export function addMaster(deck: EditorDeck, master: SlideMaster): EditorDeck {
  return { ...deck, masters: [...rawMasters(deck), master] as JsonValue };
}

/** The deck without the master (slides keep their `masterRef`). */
export function removeMaster(deck: EditorDeck, id: string): EditorDeck {
  return {
    ...deck,
    masters: rawMasters(deck).filter((entry) => !(isMaster(entry) && entry.id === id)) as JsonValue,
  };
}

/**
 * A slide following the master: its non-text elements and role-less texts stay, the
 * master's elements follow as copies with new ids.
 */
export function applyMasterToSlide(slide: EditorSlide, master: SlideMaster): EditorSlide {
  const kept = slide.elements.filter((element) => element.kind !== 'text' || !element.role);
  const copies = cloneSlide(master.elements).map((element) => ({ ...element, id: newUuid() }));
  return { ...slide, masterRef: master.id, elements: [...kept, ...copies] };
}

type ElementKey = keyof SlideElement;

/** What changed from one element to the next: changed keys with their values, removed keys listed. */
function elementChange(before: SlideElement, after: SlideElement) {
  const set: Partial<SlideElement> = {};
  const removed: ElementKey[] = [];
  const keys = new Set([...Object.keys(before), ...Object.keys(after)] as ElementKey[]);
  keys.delete('id');
  for (const key of keys) {
    if (!(key in after)) removed.push(key);
    else if (JSON.stringify(before[key]) !== JSON.stringify(after[key])) Object.assign(set, { [key]: after[key] });
  }
  return Object.keys(set).length > 0 || removed.length > 0 ? { set, removed } : null;
}

/**
 * The cascade of one master edit: each role-carrying text element of the master that
 * changed has its change merged into the texts of that role on every slide whose
 * `masterRef` is the master. Slides that follow nothing, or another master, are untouched.
 */
export function cascadeMasterEdit(
  deck: EditorDeck,
  masterId: string,
  before: readonly SlideElement[],
  after: readonly SlideElement[],
): EditorDeck {
  const previous = new Map(before.map((element) => [element.id, element]));
  const changes: Array<{ role: string; set: Partial<SlideElement>; removed: ElementKey[] }> = [];
  for (const element of after) {
    const was = previous.get(element.id);
    if (!was || was.kind !== 'text' || !was.role) continue;
    const change = elementChange(was, element);
    if (change) changes.push({ role: was.role, ...change });
  }
  if (changes.length === 0) return deck;
  let touched = false;
  const slides = deck.slides.map((slide) => {
    if (slide.masterRef !== masterId) return slide;
    const elements = slide.elements.map((element) => {
      let next = element;
      for (const change of changes) {
        if (next.kind !== 'text' || next.role !== change.role) continue;
        const merged: SlideElement = { ...next, ...change.set };
        // A key the master's element no longer has is left unset here too (absent reads as unset).
        const unset: Partial<SlideElement> = merged;
        for (const key of change.removed) delete unset[key];
        next = normaliseBox(merged);
      }
      return next;
    });
    if (elements.every((element, index) => element === slide.elements[index])) return slide;
    touched = true;
    return { ...slide, elements };
  });
  return touched ? { ...deck, slides } : deck;
}
