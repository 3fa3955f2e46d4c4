// A slide background as the inspector switches and fills it. Switching kind keeps
// the opacity, and a colour or gradient keeps its own values when it already is
// one; a picture or video starts empty until one is picked.
import type { JsonValue, SlideBackground } from '../../generated/contract';
import { isRecord } from '../../lib/records';

export type BackgroundKind = 'color' | 'image' | 'video' | 'gradient';
export const BACKGROUND_KINDS: readonly BackgroundKind[] = ['color', 'image', 'video', 'gradient'];
export type MediaFit = 'cover' | 'contain' | 'fill';

export const DEFAULT_BACKGROUND_COLOR = '#1a1a2e';
const DEFAULT_GRADIENT = { from: '#1a1a2e', to: '#0a0a18', angle: 135 };

export type Background = SlideBackground;
/** Members of the current background changed together (value, fit, loop, colours, opacity). */
export type BackgroundChange = Record<string, JsonValue>;

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const asRecord = (background: JsonValue | null | undefined): Record<string, unknown> =>
  isRecord(background) ? background : {};

/** The background's kind as the inspector shows it (a missing or unknown one reads as colour). */
export function backgroundKind(background: JsonValue | null | undefined): BackgroundKind {
  const type = asRecord(background).type;
  return type === 'image' || type === 'video' || type === 'gradient' ? type : 'color';
}

export function backgroundOpacity(background: JsonValue | null | undefined): number {
  const opacity = asRecord(background).opacity;
  return finite(opacity) ? opacity : 1;
}

/** The opacity member to carry over: only a number the background already had. */
function keptOpacity(background: JsonValue | null | undefined): { opacity?: number } {
  const opacity = asRecord(background).opacity;
  return finite(opacity) ? { opacity } : {};
}

/** The background after a press of one of the kind buttons. */
export function switchBackground(current: JsonValue | null | undefined, kind: BackgroundKind): Background {
  const record = asRecord(current);
  const opacity = keptOpacity(current);
  switch (kind) {
    case 'color':
      return {
        type: 'color',
        value: record.type === 'color' && typeof record.value === 'string' ? record.value : DEFAULT_BACKGROUND_COLOR,
        ...opacity,
      };
    case 'gradient':
      if (record.type === 'gradient')
        return {
          type: 'gradient',
          from: typeof record.from === 'string' ? record.from : DEFAULT_GRADIENT.from,
          to: typeof record.to === 'string' ? record.to : DEFAULT_GRADIENT.to,
          angle: finite(record.angle) ? record.angle : DEFAULT_GRADIENT.angle,
          ...opacity,
        };
      return { type: 'gradient', ...DEFAULT_GRADIENT, ...opacity };
    case 'image':
    case 'video':
      return { type: kind, value: '', ...opacity };
  }
}

/** A picked picture: shown cropped to fill, at the opacity the background had. */
export const pickedImage = (current: JsonValue | null | undefined, path: string): Background => ({
  type: 'image',
  value: path,
  objectFit: 'cover',
  ...keptOpacity(current),
});

/** A picked video: looping and muted, at the opacity the background had. */
export const pickedVideo = (current: JsonValue | null | undefined, path: string): Background => ({
  type: 'video',
  value: path,
  loop: true,
  muted: true,
  ...keptOpacity(current),
});

/** "✕" on a picture or video: the plain default colour again. */
export const clearedMedia = (): Background => ({ type: 'color', value: DEFAULT_BACKGROUND_COLOR });

/** The background with some members changed (value, fit, loop, colours, opacity). */
export const withBackground = (current: JsonValue | null | undefined, change: BackgroundChange): Background =>
  // The change names members of the current kind, so the result is a background of that kind.
  ({ ...asRecord(current), ...change }) as Background;

/** The last segment of a media path, for showing which file a background uses. */
export const fileName = (path: string): string => path.split(/[\\/]/).pop() ?? path;
