// The scene builder's rules as pure functions: layout presets, new zones, the
// stacking order, drag and keyboard geometry, the inspector's number fields and
// the follow rule (which live content a zone takes, and which item it is tied to).
import type {
  CameraBackground,
  PresentationSettings,
  Scene,
  SceneZone,
  SceneZoneSource,
} from '../../generated/contract';
import type { DisplayItem } from '../../store/backend';
import { newUuid, referenceLabel } from '../../store/items';

export type FollowType = Exclude<SceneZoneSource['type'], 'item'>;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// ---- New scenes and zones ----

export function newBuilderScene(settings: PresentationSettings, now = Date.now()): Scene {
  return {
    id: newUuid(),
    name: '',
    settings: structuredClone(settings),
    props: [],
    lower_third_data: null,
    lower_third_template: null,
    camera: null,
    layout: { zones: [] },
    // Milliseconds, as the console's own records carry; the store keeps any value but 0.
    created_at: now,
  };
}

export function emptyCamera(deviceId = ''): CameraBackground {
  return { deviceId, opacity: 1, objectFit: 'cover', mirrored: false };
}

export const emptyZoneItem = (): DisplayItem => ({ type: 'Camera', data: emptyCamera() });

export function newZone(index: number, rect: Rect): SceneZone {
  return {
    id: newUuid(),
    item: emptyZoneItem(),
    source: null,
    target_id: null,
    ...rect,
    fit: 'cover',
    opacity: 1,
    z: index + 1,
    muted: null,
    label: null,
    font_size: null,
    font_family: null,
  };
}

export const zonesOf = (scene: Scene): SceneZone[] => scene.layout?.zones ?? [];

export const withZones = (scene: Scene, zones: SceneZone[]): Scene => ({ ...scene, layout: { zones } });

// ---- Layout presets ----

export interface LayoutPreset {
  id: string;
  name: string;
  rects: readonly Rect[];
}

const rect = (x: number, y: number, w: number, h: number): Rect => ({ x, y, w, h });

export const LAYOUT_PRESETS: readonly LayoutPreset[] = [
  { id: 'full', name: 'Full', rects: [rect(0, 0, 1, 1)] },
  { id: 'split-50', name: '50/50', rects: [rect(0, 0, 0.5, 1), rect(0.5, 0, 0.5, 1)] },
  { id: 'split-23', name: '⅔ + ⅓', rects: [rect(0, 0, 2 / 3, 1), rect(2 / 3, 0, 1 / 3, 1)] },
  { id: 'pip', name: 'PiP', rects: [rect(0, 0, 1, 1), rect(0.68, 0.62, 0.3, 0.32)] },
  {
    id: 'quad',
    name: 'Quad',
    rects: [rect(0, 0, 0.5, 0.5), rect(0.5, 0, 0.5, 0.5), rect(0, 0.5, 0.5, 0.5), rect(0.5, 0.5, 0.5, 0.5)],
  },
];

export function presetZones(preset: LayoutPreset): SceneZone[] {
  return preset.rects.map((place, index) => newZone(index, place));
}

export const ADDED_ZONE: Rect = rect(0.05, 0.05, 0.4, 0.4);

// ---- Stacking ----

/** The list without the zone, the others renumbered 1..n in list order. */
export function removeZone(zones: SceneZone[], id: string): SceneZone[] {
  return zones.filter((zone) => zone.id !== id).map((zone, index) => ({ ...zone, z: index + 1 }));
}

/** Swaps the zone with its lower (backward) or upper (forward) neighbour in z order,
 *  then renumbers all 1..n in that order; nothing moves past either end. */
export function restackZone(zones: SceneZone[], id: string, direction: 'backward' | 'forward'): SceneZone[] {
  const order = [...zones].sort((a, b) => a.z - b.z);
  const at = order.findIndex((zone) => zone.id === id);
  const other = direction === 'backward' ? at - 1 : at + 1;
  if (at < 0 || other < 0 || other >= order.length) return zones;
  [order[at], order[other]] = [order[other], order[at]];
  const level = new Map(order.map((zone, index) => [zone.id, index + 1]));
  return zones.map((zone) => ({ ...zone, z: level.get(zone.id) ?? zone.z }));
}

export const byStacking = (zones: SceneZone[]): SceneZone[] => [...zones].sort((a, b) => a.z - b.z);

// ---- Geometry ----

export const clampFraction = (value: number): number => Math.min(1, Math.max(0.01, value));

export function rectOf(zone: SceneZone): Rect {
  return { x: zone.x ?? 0, y: zone.y ?? 0, w: zone.w ?? 1, h: zone.h ?? 1 };
}

export type Handle = 'move' | 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';
export const RESIZE_HANDLES: readonly Exclude<Handle, 'move'>[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/** Where a drag that started at `start` puts the zone after moving dx, dy (fractions of
 *  the canvas). Nothing keeps the zone inside the frame; the renderer clips. */
export function dragRect(start: Rect, handle: Handle, dx: number, dy: number): Rect {
  if (handle === 'move') return { ...start, x: clampFraction(start.x + dx), y: clampFraction(start.y + dy) };
  const next = { ...start };
  if (handle.includes('w')) {
    next.x = clampFraction(start.x + dx);
    next.w = clampFraction(start.w + start.x - next.x);
  }
  if (handle.includes('n')) {
    next.y = clampFraction(start.y + dy);
    next.h = clampFraction(start.h + start.y - next.y);
  }
  if (handle.includes('e')) next.w = clampFraction(start.w + dx);
  if (handle.includes('s')) next.h = clampFraction(start.h + dy);
  return next;
}

/** The canvas: the largest 16:9 box that fits the area less 48 px each way, at least 160 × 90. */
export function fitCanvas(areaWidth: number, areaHeight: number): { width: number; height: number } {
  const width = Math.max(160, Math.min(areaWidth - 48, ((areaHeight - 48) * 16) / 9));
  return { width: Math.round(width), height: Math.round((width * 9) / 16) };
}

export const KEY_STEP = 0.01;
export const KEY_STEP_LARGE = 0.05;

/** An arrow key on the selected zone: moves it, or with `resize` grows (right, down)
 *  or shrinks (left, up) it, by the same rules as a drag. Null for other keys. */
export function keyRect(start: Rect, key: string, resize: boolean, step = KEY_STEP): Rect | null {
  const delta: Record<string, [number, number]> = {
    ArrowLeft: [-step, 0],
    ArrowRight: [step, 0],
    ArrowUp: [0, -step],
    ArrowDown: [0, step],
  };
  const move = delta[key];
  if (!move) return null;
  return dragRect(start, resize ? 'se' : 'move', move[0], move[1]);
}

/** The inspector's X and Y (`position`) or W and H (`size`) field as stored: text that
 *  is not a number counts as 0; a size of 0 becomes 0.1; then 0.01-1. */
export function fieldFraction(text: string, kind: 'position' | 'size'): number {
  const parsed = Number.parseFloat(text);
  let value = Number.isFinite(parsed) ? parsed : 0;
  if (kind === 'size' && value === 0) value = 0.1;
  return clampFraction(value);
}

/** The font size field: a positive number as typed, anything else inherits (null). */
export function fieldFontSize(text: string): number | null {
  const value = Number(text.trim());
  return text.trim() !== '' && Number.isFinite(value) && value > 0 ? value : null;
}

// ---- Follow rule ----

export interface FollowSource {
  type: FollowType | null;
  name: string;
  hint: string;
}

export const FOLLOW_SOURCES: readonly FollowSource[] = [
  { type: null, name: 'Static', hint: 'Frozen snapshot picked below' },
  { type: 'verse', name: 'Verse', hint: 'Follows the on-air verse' },
  { type: 'camera', name: 'Camera', hint: 'Follows the on-air camera' },
  { type: 'timer', name: 'Timer', hint: 'Follows the live timer' },
  { type: 'song', name: 'Song', hint: 'Follows the on-air song' },
  { type: 'media', name: 'Media', hint: 'Follows the on-air media' },
  { type: 'slide', name: 'Slide', hint: 'Follows the on-air slide' },
];

const ITEM_OF_TYPE: Record<FollowType, DisplayItem['type']> = {
  verse: 'Verse',
  camera: 'Camera',
  timer: 'Timer',
  song: 'Song',
  media: 'Media',
  slide: 'CustomSlide',
};

/** The type a zone follows; a zone without a source, or with "item", is static. */
export function followType(zone: Pick<SceneZone, 'source'>): FollowType | null {
  const type = zone.source?.type;
  return type && type !== 'item' ? type : null;
}

export interface ItemTarget {
  id: string;
  /** What the builder calls the target; `camera` means "this camera". */
  name: string | { camera: true };
}

/** The one item a zone can be tied to: a camera, media item, song or presentation. */
export function targetOf(item: DisplayItem): ItemTarget | null {
  switch (item.type) {
    case 'Camera':
      return item.data.deviceId ? { id: item.data.deviceId, name: { camera: true } } : null;
    case 'Media':
      return { id: item.data.id, name: item.data.name };
    case 'Song':
      return { id: item.data.song_id, name: item.data.title };
    case 'CustomSlide':
      return { id: item.data.presentation_id, name: slideName(item.data) };
    default:
      return null;
  }
}

export const itemMatches = (item: DisplayItem, type: FollowType): boolean => ITEM_OF_TYPE[type] === item.type;

/** The target id a zone of `type` takes from its item: only for the kinds that have one. */
export function targetIdFor(item: DisplayItem, type: FollowType | null): string | null {
  if (!type || type === 'verse' || type === 'timer' || !itemMatches(item, type)) return null;
  return targetOf(item)?.id ?? null;
}

/** Choosing a follow source: Static removes the source and the target. */
export function chooseFollow(zone: SceneZone, type: FollowType | null): SceneZone {
  return { ...zone, source: type ? { type } : null, target_id: targetIdFor(zone.item, type) };
}

/** Picking content: a following zone is tied to the new item, or to none when it has no target. */
export function pickContent(zone: SceneZone, item: DisplayItem): SceneZone {
  const type = followType(zone);
  return { ...zone, item, target_id: type ? targetIdFor(item, type) : zone.target_id };
}

export type FollowExplanation =
  | { kind: 'static' }
  | { kind: 'any'; type: FollowType }
  | { kind: 'only'; type: FollowType; target: ItemTarget['name'] | null };

export function explainFollow(zone: SceneZone): FollowExplanation {
  const type = followType(zone);
  if (!type) return { kind: 'static' };
  if (!zone.target_id) return { kind: 'any', type };
  const target = targetOf(zone.item);
  return { kind: 'only', type, target: target && target.id === zone.target_id ? target.name : null };
}

/** A following zone whose item is of another kind: it switches when matching content goes live. */
export function followMismatch(zone: SceneZone): boolean {
  const type = followType(zone);
  return type !== null && !itemMatches(zone.item, type);
}

// ---- Labels ----

/** The words of the content label, so the views can pass translations. */
export interface LabelWords {
  empty: string;
  phoneCamera: string;
  camera: string;
  timer: (type: string) => string;
  content: string;
}

export const ENGLISH_LABEL_WORDS: LabelWords = {
  empty: 'Empty',
  phoneCamera: 'Phone Camera',
  camera: 'Camera',
  timer: (type) => `Timer: ${type}`,
  content: 'Content',
};

export const isPhoneCamera = (deviceId: string) => deviceId.startsWith('phone-camera-');

function slideName(slide: { presentation_name: string; slide_index: number }): string {
  return `${slide.presentation_name} · S${slide.slide_index + 1}`;
}

export function contentLabel(item: DisplayItem, words: LabelWords = ENGLISH_LABEL_WORDS): string {
  switch (item.type) {
    case 'Camera':
      if (!item.data.deviceId) return words.empty;
      return isPhoneCamera(item.data.deviceId) ? words.phoneCamera : words.camera;
    case 'Media':
      return item.data.name;
    case 'Verse':
      return referenceLabel({ ...item.data });
    case 'CustomSlide':
      return slideName(item.data);
    case 'Timer':
      return words.timer(item.data.timer_type);
    case 'Song':
      return item.data.title;
    default:
      return words.content;
  }
}

// ---- The verse picker ----

/** "Book Chapter Verse": a book of unaccented Latin letters, digits and spaces, then
 *  two numbers, each separated by white space. Null for any other text. */
export function parseVerseReference(text: string): { book: string; chapter: number; verse: number } | null {
  const match = /^([A-Za-z0-9 ]+?)\s+(\d+)\s+(\d+)$/.exec(text.trim());
  if (!match) return null;
  return { book: match[1].trim(), chapter: Number(match[2]), verse: Number(match[3]) };
}
