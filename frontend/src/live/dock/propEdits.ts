// Edits of the persistent props list: new props, position presets, changes of one
// prop. Every edit answers a new list and leaves the one it was given alone.
import type { PropItem } from '../../store/backend';

export const CLOCK_FORMAT = 'HH:mm:ss';
export const CLOCK_COLOR = '#ffffff';

export const PROP_IMAGE_FILTER = { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] };

export const POSITION_PRESETS = [
  { label: 'TL', x: 1, y: 1 },
  { label: 'TR', x: 79, y: 1 },
  { label: 'BL', x: 1, y: 83 },
  { label: 'BR', x: 79, y: 83 },
  { label: 'TC', x: 35, y: 1 },
] as const;

export function newImageProp(id: string, path: string): PropItem {
  return {
    id,
    kind: 'image',
    path,
    text: null,
    color: null,
    x: 2,
    y: 2,
    w: 20,
    h: 15,
    opacity: 1,
    visible: true,
  };
}

export function newClockProp(id: string): PropItem {
  return {
    id,
    kind: 'clock',
    path: null,
    text: CLOCK_FORMAT,
    color: CLOCK_COLOR,
    x: 35,
    y: 2,
    w: 30,
    h: 10,
    opacity: 1,
    visible: true,
  };
}

/** A chosen file as the prop stores it: relative to the media folder when it lies inside it,
 *  else the whole path. "media" must be a whole folder name: a sibling such as "media2" is outside. */
export function propImagePath(chosen: string, appDataDir: string | null): string {
  if (!appDataDir) return chosen;
  const separator = appDataDir.includes('\\') ? '\\' : '/';
  const folder = `${appDataDir}${separator}media`;
  if (!chosen.startsWith(folder)) return chosen;
  const rest = chosen.slice(folder.length);
  if (rest.length < 2 || (rest[0] !== '/' && rest[0] !== '\\')) return chosen;
  return rest.slice(1);
}

/** A row's title: the clock's format, the image's file name, or null for an image without a path. */
export function propTitle(prop: PropItem): string | null {
  if (prop.kind === 'clock') return prop.text || CLOCK_FORMAT;
  if (!prop.path) return null;
  const parts = prop.path.split(/[/\\]/);
  return parts[parts.length - 1] || prop.path;
}

export function appendProp(list: readonly PropItem[], prop: PropItem): PropItem[] {
  return [...list, prop];
}

export function changeProp(list: readonly PropItem[], id: string, change: Partial<PropItem>): PropItem[] {
  return list.map((prop) => (prop.id === id ? { ...prop, ...change, id } : prop));
}

export function removeProp(list: readonly PropItem[], id: string): PropItem[] {
  return list.filter((prop) => prop.id !== id);
}

/** Opacity from the slider: held between 0 and 1; a value that is not a number leaves it opaque. */
export function opacityValue(text: string): number {
  const value = Number(text);
  if (!Number.isFinite(value)) return 1;
  return Math.min(1, Math.max(0, value));
}

export const opacityPercent = (prop: PropItem): number => Math.round((prop.opacity ?? 1) * 100);

export const visibleProps = (list: readonly PropItem[]): PropItem[] => list.filter((prop) => prop.visible);
