// The presentation brand kit: a name, a font and three colours kept in the window's
// local storage, and the one-step change that brings a whole deck in line with it.
import type { DeckTheme, JsonValue, SlideElement } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { newUuid } from '../../store/items';
import { PREF_KEYS, readPref, writePref } from '../../store/prefs';
import type { EditorDeck } from '../elementOps';

export interface BrandKit {
  name: string;
  fontFamily: string;
  textColor: string;
  accentColor: string;
  backgroundColor: string;
}

export const DEFAULT_BRAND_KIT: BrandKit = {
  name: 'Church Brand',
  fontFamily: 'Arial',
  textColor: '#ffffff',
  accentColor: '#f7b500',
  backgroundColor: '#101722',
};

const COLOR = /^#[0-9a-f]{6}$/i;
export const isKitColor = (value: unknown): value is string => typeof value === 'string' && COLOR.test(value);

/** Each key when it has the right form, else its default; unreadable storage gives the defaults. */
export function parseBrandKit(stored: string | null | undefined): BrandKit {
  let value: unknown = null;
  try {
    value = stored ? JSON.parse(stored) : null;
  } catch {
    value = null;
  }
  const kit = isRecord(value) ? value : {};
  const text = (key: 'name' | 'fontFamily') => (typeof kit[key] === 'string' ? kit[key] : DEFAULT_BRAND_KIT[key]);
  const color = (key: 'textColor' | 'accentColor' | 'backgroundColor') =>
    isKitColor(kit[key]) ? kit[key] : DEFAULT_BRAND_KIT[key];
  return {
    name: text('name'),
    fontFamily: text('fontFamily'),
    textColor: color('textColor'),
    accentColor: color('accentColor'),
    backgroundColor: color('backgroundColor'),
  };
}

export const readBrandKit = (): BrandKit => parseBrandKit(readPref(PREF_KEYS.presentationBrandKit));

/** Stores the kit; a failed write is ignored. */
export const writeBrandKit = (kit: BrandKit): void => writePref(PREF_KEYS.presentationBrandKit, JSON.stringify(kit));

const isColorOrGradient = (background: unknown) =>
  isRecord(background) && (background.type === 'color' || background.type === 'gradient');

const styleWith = (style: unknown, kit: BrandKit): JsonValue => ({
  ...(isRecord(style) ? (style as Record<string, JsonValue>) : {}),
  font_family: kit.fontFamily,
  color: kit.textColor,
});

/**
 * The deck in the kit's look: the theme takes its name, font and colours; colour and
 * gradient backgrounds become its background colour (image and video backgrounds
 * stay); unlocked text elements take its font and text colour.
 */
export function applyBrandKit(deck: EditorDeck, kit: BrandKit): EditorDeck {
  const base: DeckTheme = isRecord(deck.theme)
    ? deck.theme
    : {
        id: newUuid(),
        name: kit.name,
        defaultFontSize: 32,
        titleStyle: {},
        bodyStyle: {},
        background: { type: 'color', value: kit.backgroundColor },
      };
  const theme: DeckTheme = {
    ...base,
    name: kit.name,
    defaultFontFamily: kit.fontFamily,
    textColor: kit.textColor,
    accentColor: kit.accentColor,
    background: { type: 'color', value: kit.backgroundColor },
    titleStyle: styleWith(base.titleStyle, kit),
    bodyStyle: styleWith(base.bodyStyle, kit),
  };
  const restyle = (element: SlideElement): SlideElement =>
    element.kind === 'text' && !element.locked
      ? { ...element, font_family: kit.fontFamily, color: kit.textColor }
      : element;
  const slides = deck.slides.map((slide) => ({
    ...slide,
    background: isColorOrGradient(slide.background)
      ? { type: 'color' as const, value: kit.backgroundColor }
      : slide.background,
    elements: slide.elements.map(restyle),
  }));
  return { ...deck, theme, slides };
}
