// The item kinds: identity key, label and keyboard navigation of each kind of
// display item, and the new-id function the console uses for its own records.
import { isRecord } from '../lib/records';
import type { DisplayItem, Verse } from './backend';

type Data = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : value == null ? '' : String(value));
const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function referenceLabel(verse: Data): string {
  const start = num(verse.verse) ?? 0;
  const end = num(verse.verse_end);
  const range = end !== null && end > start ? `-${end}` : '';
  return `${text(verse.book)} ${text(verse.chapter)}:${start}${range}`;
}

interface KindRow {
  key(data: Data): string;
  label(data: Data): string;
  name: string;
}

const KINDS: Record<string, KindRow> = {
  Verse: {
    name: 'Bible Verse',
    key: (d) =>
      `verse-${text(d.book)}-${text(d.chapter)}-${text(d.verse)}-${text(d.verse_end)}-${text(d.version)}-${text(d.text).slice(0, 16)}`,
    label: (d) => referenceLabel(d),
  },
  CustomSlide: {
    name: 'Slide',
    key: (d) => `custom-${text(d.presentation_id)}-${text(d.slide_index)}`,
    label: (d) => `${text(d.presentation_name)} – Slide ${(num(d.slide_index) ?? 0) + 1}`,
  },
  Song: {
    name: 'Song',
    key: (d) => `song-${text(d.song_id)}-${text(d.slide_index)}`,
    label: (d) => `Song: ${text(d.title)} (${text(d.section_label)})`,
  },
  Media: { name: 'Media', key: (d) => `media-${text(d.id)}`, label: (d) => text(d.name) },
  Camera: {
    name: 'Camera',
    key: (d) => `camera-${text(d.deviceId)}`,
    label: (d) =>
      text(d.deviceId).startsWith('phone-camera-') ? 'Phone Camera' : `Camera Feed: ${text(d.deviceId).slice(0, 8)}...`,
  },
  Timer: {
    name: 'Timer',
    key: (d) => `timer-${text(d.timer_type)}-${d.started_at == null ? 'idle' : text(d.started_at)}`,
    label: (d) => `Timer: ${text(d.timer_type)}`,
  },
  SceneComposition: {
    name: 'Scene',
    key: (d) => {
      const zones = Array.isArray(d.zones) ? d.zones : [];
      return `scene-${text(d.scene_id)}-${zones.map((zone) => text((zone as Data)?.id)).join(',')}`;
    },
    label: (d) => `Scene: ${text(d.name)}`,
  },
};

const dataOf = (item: DisplayItem): Data => (isRecord(item.data) ? item.data : {});

export function itemKey(item: DisplayItem | null | undefined): string {
  if (!item) return 'empty';
  return KINDS[item.type]?.key(dataOf(item)) ?? 'unknown';
}

export function itemLabel(item: DisplayItem | null | undefined): string {
  if (!item) return '';
  const kind = KINDS[item.type];
  if (kind) return kind.label(dataOf(item));
  const name = dataOf(item).name;
  return typeof name === 'string' ? name : 'Item';
}

/** The kind of an item as a key of the kind names shown to operators. */
export function kindId(item: DisplayItem | null | undefined): string {
  return item && KINDS[item.type] ? item.type : 'Other';
}

/** The kind name shown to operators. */
export function kindName(item: DisplayItem | null | undefined): string {
  return (item && KINDS[item.type]?.name) || 'Content';
}

export interface NavigationContext {
  studioSlides: Record<string, unknown[]>;
}

export interface Navigation {
  prev: DisplayItem | null;
  next: DisplayItem | null;
  first: DisplayItem | null;
  last: DisplayItem | null;
}

function slideItem(data: Data, slides: unknown[], index: number): DisplayItem | null {
  if (index < 0 || index >= slides.length) return null;
  const slide = (slides[index] ?? {}) as Data;
  // The slide's own fields as the studio stored them; the output reads them as a custom slide.
  return {
    type: 'CustomSlide',
    data: {
      presentation_id: data.presentation_id,
      presentation_name: data.presentation_name,
      slide_index: index,
      slide_count: slides.length,
      background: slide.background,
      elements: slide.elements,
      notes: slide.notes,
      section: slide.section,
      transition: slide.transition,
    },
  } as DisplayItem;
}

/** Previous, next, first and last of the live item, for the arrow, Home and End keys.
 *  FIXME: song pages and split verses join when the song and verse functions land. */
export function itemNavigation(item: DisplayItem | null, context: NavigationContext): Navigation | null {
  if (!item || item.type !== 'CustomSlide') return null;
  const data = dataOf(item);
  const slides = context.studioSlides[text(data.presentation_id)];
  if (!Array.isArray(slides) || slides.length === 0) return null;
  const index = num(data.slide_index) ?? 0;
  return {
    prev: slideItem(data, slides, index - 1),
    next: slideItem(data, slides, index + 1),
    first: index > 0 ? slideItem(data, slides, 0) : null,
    last: index < slides.length - 1 ? slideItem(data, slides, slides.length - 1) : null,
  };
}

export function newUuid(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (slot) => {
    const digit = Math.floor(Math.random() * 16);
    return (slot === 'x' ? digit : (digit & 0x3) | 0x8).toString(16);
  });
}

export interface NextLiveContext extends NavigationContext {
  /** Parts of split verses by verse key (book-chapter-verse-version-threshold). */
  verseSplits: Map<string, Verse[]>;
  verseSplitThreshold: number;
}

/** The item that follows one taken live, by its kind: the next part of a split
 *  verse, the next slide of a presentation; none for the other kinds. */
export function nextLiveItem(item: DisplayItem, context: NextLiveContext): DisplayItem | null {
  if (item.type === 'Verse') {
    const verse = item.data;
    const index = num(verse.split_index);
    if (index === null) return null;
    const key = [verse.book, verse.chapter, verse.verse, verse.version, context.verseSplitThreshold].join('-');
    const next = context.verseSplits.get(key)?.[index + 1];
    return next ? { type: 'Verse', data: next } : null;
  }
  if (item.type === 'CustomSlide') return itemNavigation(item, context)?.next ?? null;
  return null;
}
