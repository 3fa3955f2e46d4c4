// Smart layouts: fixed arrangements of the current slide's visible elements. The title
// (the text with the title role, else the first text), the other texts in element
// order and the media (images and videos) each get a box from the layout's table;
// locked elements and elements the layout gives no box keep theirs. Boxes are set as
// computed, without the box rule.
import type { SlideElement } from '../../generated/contract';

export const SMART_LAYOUTS = ['balanced', 'hero', 'mediaLeft', 'mediaRight', 'stack'] as const;
export type SmartLayout = (typeof SMART_LAYOUTS)[number];

type Placement = Partial<Pick<SlideElement, 'x' | 'y' | 'w' | 'h' | 'z_index' | 'align' | 'v_align'>>;
type Role = 'media' | 'title' | 'text';

const box = (x: number, y: number, w: number, h: number): Placement => ({ x, y, w, h });
const CENTRED: Placement = { align: 'center', v_align: 'middle' };

/** The box of one element by its part, its index g among its part and the media count n (at least 1). */
function placement(layout: SmartLayout, role: Role, g: number, n: number, withMedia: boolean): Placement | null {
  switch (layout) {
    case 'hero':
      if (role === 'media') return { ...box(0, 0, 100, 100), z_index: g };
      if (role === 'title') return { ...box(10, 28, 80, 24), ...CENTRED, z_index: 20 };
      return { ...box(16, 56 + 13 * g, 68, 11), ...CENTRED, z_index: 21 + g };
    case 'mediaLeft':
    case 'mediaRight': {
      const left = layout === 'mediaLeft';
      if (role === 'media') return { ...box(left ? 0 : 55, (g * 100) / n, 45, 100 / n), z_index: g };
      const x = left ? 55 : 7;
      if (role === 'title') return { ...box(x, 18, 38, 24), align: 'left', v_align: 'middle', z_index: 20 };
      return { ...box(x, 48 + 17 * g, 38, 14), align: 'left', v_align: 'top', z_index: 21 + g };
    }
    case 'balanced':
      if (withMedia) {
        if (role === 'media') return box(52, 8 + (g * 84) / n, 42, 78 / n);
        if (role === 'title') return { ...box(7, 14, 39, 22), align: 'left', v_align: 'middle' };
        return { ...box(7, 43 + 18 * g, 39, 15), align: 'left', v_align: 'top' };
      }
      if (role === 'title') return { ...box(10, 15, 80, 22), ...CENTRED };
      if (role === 'text') return { ...box(12, 43 + 17 * g, 76, 14), ...CENTRED };
      return null;
    case 'stack':
      return null;
  }
}

const isMedia = (element: SlideElement) => element.kind === 'image' || element.kind === 'video';

/** The slide's elements arranged by the layout (same order; untouched elements are the same objects). */
export function applySmartLayout(elements: readonly SlideElement[], layout: SmartLayout): SlideElement[] {
  const visible = elements.filter((element) => !element.hidden);
  const placements = new Map<string, Placement>();
  if (layout === 'stack') {
    const d = Math.max(1, visible.length);
    visible.forEach((element, m) => {
      const place = box(10, 7 + (m * 86) / d, 80, Math.max(10, 78 / d));
      placements.set(element.id, element.kind === 'text' ? { ...place, ...CENTRED } : place);
    });
  } else {
    const texts = visible.filter((element) => element.kind === 'text');
    const title = texts.find((element) => element.role === 'title') ?? texts[0];
    const others = texts.filter((element) => element !== title);
    const media = visible.filter(isMedia);
    const n = Math.max(1, media.length);
    const withMedia = media.length > 0;
    const put = (element: SlideElement, role: Role, g: number) => {
      const place = placement(layout, role, g, n, withMedia);
      if (place) placements.set(element.id, place);
    };
    if (title) put(title, 'title', 0);
    others.forEach((element, g) => put(element, 'text', g));
    media.forEach((element, g) => put(element, 'media', g));
  }
  return elements.map((element) => {
    const place = placements.get(element.id);
    return place && !element.locked ? { ...element, ...place } : element;
  });
}
