// The item kinds: identity key and label of each kind of display item, the page
// stepping of songs, and the new-id function the console uses for its own records.
import { isRecord } from '../lib/records';
import { countSongPages, findSong, songDisplayItem } from '../songs/songFunctions';
import type { DisplayItem, Song } from './backend';
import { customSlideText } from '../slides/customSlideItem';

type Data = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : value == null ? '' : String(value));
const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function referenceLabel(verse: Data): string {
  const start = num(verse.verse) ?? 0;
  const end = num(verse.verse_end);
  const range = end !== null && end > start ? `-${end}` : '';
  return `${text(verse.book)} ${text(verse.chapter)}:${start}${range}`;
}

/** The live status strip of an item: its title, a detail line and its progress. */
export interface LiveStrip {
  title: string;
  detail: string | null;
  /** How far into its deck the item is: slide `slide` of `count`; the view words it. */
  progress: { value: number; slide: number; count: number } | null;
}

/** A label with words in it, as a translation key (`item.label.*`) and the values it takes. */
export interface LabelWords {
  key: string;
  values: Record<string, string | number>;
}

interface KindRow {
  key(data: Data): string;
  label(data: Data): string;
  /** The label in words the operator's language gives; kinds whose label is only data have none. */
  labelWords?(data: Data): LabelWords;
  name: string;
  accent?: string;
  description?(data: Data): string;
  tile?(data: Data): string;
  zoneCaption?(data: Data): string;
  strip?(data: Data): LiveStrip;
  textForm?(data: Data): string;
}

const slideNumber = (d: Data): number => (num(d.slide_index) ?? 0) + 1;

const KINDS: Record<string, KindRow> = {
  Verse: {
    name: 'Bible Verse',
    key: (d) =>
      `verse-${text(d.book)}-${text(d.chapter)}-${text(d.verse)}-${text(d.verse_end)}-${text(d.version)}-${text(d.text).slice(0, 16)}`,
    label: (d) => referenceLabel(d),
  },
  CustomSlide: {
    name: 'Slide',
    accent: 'purple',
    key: (d) => `custom-${text(d.presentation_id)}-${text(d.slide_index)}`,
    label: (d) => `${text(d.presentation_name)} – Slide ${slideNumber(d)}`,
    labelWords: (d) => ({ key: 'item.label.slide', values: { deck: text(d.presentation_name), n: slideNumber(d) } }),
    description: (d) => `${text(d.presentation_name)} (S${slideNumber(d)})`,
    tile: (d) => `STUDIO: ${text(d.presentation_name)} — Slide ${slideNumber(d)}`,
    zoneCaption: (d) => `${text(d.presentation_name)} · S${slideNumber(d)}`,
    strip: (d) => {
      const count = num(d.slide_count) ?? 0;
      return {
        title: text(d.presentation_name),
        detail: null,
        progress: count > 0 ? { value: slideNumber(d) / count, slide: slideNumber(d), count } : null,
      };
    },
    textForm: (d) => customSlideText(d.elements),
  },
  Song: {
    name: 'Song',
    key: (d) => `song-${text(d.song_id)}-${text(d.slide_index)}`,
    label: (d) => `Song: ${text(d.title)} (${text(d.section_label)})`,
    labelWords: (d) => ({ key: 'item.label.song', values: { title: text(d.title), section: text(d.section_label) } }),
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

/** The label as words to translate; null when the label is data only (then `itemLabel` is shown). */
export function itemLabelWords(item: DisplayItem | null | undefined): LabelWords | null {
  const make = item ? KINDS[item.type]?.labelWords : undefined;
  return item && make ? make(dataOf(item)) : null;
}

/** A kind's own texts and looks; an item of a kind without them gives null. */
const kindText = <K extends 'description' | 'tile' | 'zoneCaption' | 'strip' | 'textForm'>(
  item: DisplayItem | null | undefined,
  member: K,
): ReturnType<NonNullable<KindRow[K]>> | null => {
  const row = item ? KINDS[item.type] : undefined;
  const make = row?.[member] as ((data: Data) => ReturnType<NonNullable<KindRow[K]>>) | undefined;
  return item && make ? make(dataOf(item)) : null;
};

export const itemDescription = (item: DisplayItem | null | undefined) => kindText(item, 'description');
export const itemTile = (item: DisplayItem | null | undefined) => kindText(item, 'tile');
export const itemZoneCaption = (item: DisplayItem | null | undefined) => kindText(item, 'zoneCaption');
export const itemLiveStrip = (item: DisplayItem | null | undefined) => kindText(item, 'strip');
export const itemTextForm = (item: DisplayItem | null | undefined) => kindText(item, 'textForm');
export const itemAccent = (item: DisplayItem | null | undefined): string | null =>
  (item && KINDS[item.type]?.accent) || null;

/** The kind of an item as a key of the kind names shown to operators. */
export function kindId(item: DisplayItem | null | undefined): string {
  return item && KINDS[item.type] ? item.type : 'Other';
}

/** The kind name shown to operators. */
export function kindName(item: DisplayItem | null | undefined): string {
  return (item && KINDS[item.type]?.name) || 'Content';
}

export interface NavigationContext {
  /** Where a song item's song is looked up (My songs, then the hymns), and the lines of
   *  a lower-third page; without the song a song item has no navigation. */
  songs?: readonly Song[];
  hymns?: readonly Song[];
  linesPerDisplay?: number;
}

export interface Navigation {
  prev: DisplayItem | null;
  next: DisplayItem | null;
  first: DisplayItem | null;
  last: DisplayItem | null;
}

/** The song pages around a song item's page, built from its song as the item was. */
function songNavigation(data: Data, context: NavigationContext): Navigation | null {
  const song = findSong(text(data.song_id), context.songs ?? [], context.hymns ?? []);
  if (!song) return null;
  const style = text(data.style) || null;
  const perDisplay = context.linesPerDisplay === 1 ? 1 : 2;
  const total = countSongPages(song, style, perDisplay);
  if (total === 0) return null;
  const index = Math.min(Math.max(num(data.slide_index) ?? 0, 0), total - 1);
  const page = (at: number): DisplayItem => songDisplayItem(song, at, style, perDisplay);
  return {
    prev: index > 0 ? page(index - 1) : null,
    next: index < total - 1 ? page(index + 1) : null,
    first: index > 0 ? page(0) : null,
    last: index < total - 1 ? page(total - 1) : null,
  };
}

/** The item whose motion a scene follows: the first zone with a source other than a fixed
 *  item that shows a verse, a slide or a song. */
function leadingZoneItem(data: Data): DisplayItem | null {
  const zones = Array.isArray(data.zones) ? (data.zones as Data[]) : [];
  for (const zone of zones) {
    const source = zone?.source as Data | null | undefined;
    const item = zone?.item as DisplayItem | undefined;
    if (!source || source.type === 'item' || !item) continue;
    if (item.type === 'Verse' || item.type === 'CustomSlide' || item.type === 'Song') return item;
  }
  return null;
}

/** Whether the console steps the item through a song's pages, which it alone holds; every
 *  other item steps by the back end's rule (nextVerse.ts). */
export function stepsThroughSong(item: DisplayItem | null): boolean {
  if (!item) return false;
  if (item.type === 'SceneComposition') return leadingZoneItem(dataOf(item))?.type === 'Song';
  return item.type === 'Song';
}

/** Previous, next, first and last page of a live song (or of a scene's leading song), for
 *  the arrow, Home and End keys; null for any other item. */
export function songPageNavigation(item: DisplayItem | null, context: NavigationContext): Navigation | null {
  if (!item || !stepsThroughSong(item)) return null;
  const song = item.type === 'SceneComposition' ? leadingZoneItem(dataOf(item)) : item;
  return song ? songNavigation(dataOf(song), context) : null;
}

export { newUuid } from '../lib/uuid';
