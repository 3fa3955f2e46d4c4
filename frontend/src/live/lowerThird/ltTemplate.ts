// The lower-third template as the renderer reads it: every stored or received
// template is laid over the built-in default, so a partial template draws with
// the default for each member it lacks, and extra members travel along.
// Pure functions: the renderer, the previews and the tests share them.
import type { CSSProperties } from 'react';
import { isRecord } from '../../lib/records';

type Data = Record<string, unknown>;

/** The built-in default template, member for member. */
export const DEFAULT_TEMPLATE = {
  id: 'default',
  name: 'Default',
  bgType: 'solid',
  bgColor: '#000000',
  bgOpacity: 85,
  bgGradientEnd: '#141428',
  bgBlur: false,
  bgBlurAmount: 8,
  accentEnabled: true,
  accentColor: '#f59e0b',
  accentSide: 'left',
  accentWidth: 4,
  borderEnabled: false,
  borderColor: '#ffffff',
  borderWidth: 1,
  hAlign: 'left',
  vAlign: 'bottom',
  offsetX: 48,
  offsetY: 40,
  widthPct: 60,
  paddingX: 24,
  paddingY: 16,
  borderRadius: 12,
  primaryFont: 'Georgia',
  primarySize: 36,
  primaryColor: '#ffffff',
  primaryBold: true,
  primaryItalic: false,
  primaryUppercase: false,
  secondaryFont: 'Arial',
  secondarySize: 22,
  secondaryColor: '#f59e0b',
  secondaryBold: false,
  secondaryItalic: false,
  secondaryUppercase: false,
  labelVisible: true,
  labelColor: '#f59e0b',
  labelSize: 13,
  labelUppercase: true,
  nameStyle: 'primary',
  titleStyle: 'secondary',
  labelStyle: 'label',
  textShadow: true,
  textShadowColor: 'rgba(0,0,0,0.8)',
  textShadowBlur: 4,
  textOutline: false,
  textOutlineColor: '#000000',
  textOutlineWidth: 1,
  boxShadow: false,
  boxShadowColor: 'rgba(0,0,0,0.5)',
  boxShadowBlur: 20,
  animation: 'slide-up',
  animationDuration: 0.5,
  exitDuration: 0.2,
  variant: 'classic',
  bannerBadgeText: 'LIVE',
  scrollEnabled: false,
  scrollDirection: 'ltr',
  scrollSpeed: 5,
  scrollSeparator: '  •  ',
  scrollGap: 50,
  scrollCount: 0,
  autoHideSeconds: 0,
  maxLines: 0,
} as const;

/** A template after the merge: the default's members, each possibly replaced
 *  by whatever the given template held (null included). */
export type EffectiveTemplate = Data;

/** The default template with every member of `template` laid over it; a member
 *  present in the given template wins even when it is null. */
export function effectiveTemplate(template: unknown): EffectiveTemplate {
  return { ...DEFAULT_TEMPLATE, ...(isRecord(template) ? template : {}) };
}

export const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
export const text = (value: unknown): string => (typeof value === 'string' ? value : '');

const HEX_PAIR = /^[0-9a-f]{1,2}$/i;

/** A text colour at the given alpha (0-1) as rgba(): "#abc" doubles each digit,
 *  any other "#..." reads the first three pairs (a missing or unparsable pair is 0,
 *  extra characters are ignored); anything else is black. */
export function colorWithAlpha(color: unknown, alpha: number): string {
  const value = text(color);
  let channels = [0, 0, 0];
  if (value.startsWith('#')) {
    const digits = value.slice(1);
    if (digits.length === 3 && /^[0-9a-f]{3}$/i.test(digits)) {
      channels = [...digits].map((digit) => parseInt(digit + digit, 16));
    } else {
      channels = [0, 2, 4].map((at) => {
        const pair = digits.slice(at, at + 2);
        return HEX_PAIR.test(pair) ? parseInt(pair, 16) : 0;
      });
    }
  }
  return `rgba(${channels[0]}, ${channels[1]}, ${channels[2]}, ${alpha.toFixed(2)})`;
}

/** The box: padding, corners, clipping, alignment, fill, blur, accent, border, shadow. */
export function boxStyle(t: EffectiveTemplate, s: number, imageUrl: (path: string) => string): CSSProperties {
  const alpha = (t.bgOpacity === null ? 100 : num(t.bgOpacity, 100)) / 100;
  const style: CSSProperties = {
    padding: `${num(t.paddingY, 0) * s}px ${num(t.paddingX, 0) * s}px`,
    borderRadius: num(t.borderRadius, 0) * s,
    overflow: 'hidden',
    textAlign: alignOf(t.hAlign),
    boxSizing: 'border-box',
  };
  if (t.bgType === 'solid') {
    style.background = colorWithAlpha(t.bgColor, alpha);
  } else if (t.bgType === 'gradient') {
    style.background = `linear-gradient(135deg, ${colorWithAlpha(t.bgColor, alpha)} 0%, ${colorWithAlpha(t.bgGradientEnd, alpha)} 100%)`;
  } else if (t.bgType === 'image' && text(t.bgImagePath)) {
    style.backgroundImage = `url("${imageUrl(text(t.bgImagePath))}")`;
    style.backgroundSize = 'cover';
    style.backgroundPosition = 'center';
    style.backgroundRepeat = 'no-repeat';
  } else {
    style.background = 'transparent';
  }
  if (t.bgBlur === true) {
    const blur = `blur(${num(t.bgBlurAmount, 8)}px)`;
    style.backdropFilter = blur;
    style.WebkitBackdropFilter = blur;
  }
  const sides = ['left', 'right', 'top', 'bottom'] as const;
  const edge = (side: (typeof sides)[number]) =>
    `border${side[0].toUpperCase()}${side.slice(1)}` as 'borderLeft' | 'borderRight' | 'borderTop' | 'borderBottom';
  if (t.accentEnabled === true) {
    const side = sides.find((candidate) => candidate === t.accentSide);
    if (side) style[edge(side)] = `${num(t.accentWidth, 0) * s}px solid ${text(t.accentColor)}`;
  }
  if (t.borderEnabled === true) {
    for (const side of sides) style[edge(side)] = `${num(t.borderWidth, 0) * s}px solid ${text(t.borderColor)}`;
  }
  if (t.boxShadow === true) {
    style.boxShadow = `0 ${10 * s}px ${30 * s}px ${text(t.boxShadowColor) || 'rgba(0,0,0,0.5)'}`;
  }
  return style;
}

function alignOf(value: unknown): 'left' | 'center' | 'right' {
  return value === 'center' || value === 'right' ? value : 'left';
}

/** Where the box sits on the canvas. The centring shift is returned apart so the
 *  caller applies it after the motion's own transform. */
export interface Placement {
  style: CSSProperties;
  shift: string;
}

export function placementOf(t: EffectiveTemplate, s: number): Placement {
  const widthPct = num(t.widthPct, 60);
  const full = widthPct >= 100;
  const offsetX = num(t.offsetX, 0) * s;
  const offsetY = num(t.offsetY, 0) * s;
  const style: CSSProperties = {
    position: 'absolute',
    width: full ? '100%' : `${Math.min(100, Math.max(10, widthPct))}%`,
  };
  let shiftX = '0';
  let shiftY = '0';
  if (full) style.left = 0;
  else if (t.hAlign === 'left') style.left = offsetX;
  else if (t.hAlign === 'right') style.right = offsetX;
  else {
    style.left = `calc(50% + ${offsetX}px)`;
    if (t.hAlign === 'center') shiftX = '-50%';
  }
  if (t.vAlign === 'top') style.top = offsetY;
  else if (t.vAlign === 'bottom') style.bottom = offsetY;
  else {
    style.top = `calc(50% + ${offsetY}px)`;
    if (t.vAlign === 'middle') shiftY = '-50%';
  }
  return { style, shift: shiftX === '0' && shiftY === '0' ? '' : `translate(${shiftX}, ${shiftY})` };
}

export type StyleName = 'primary' | 'secondary' | 'label';

/** The text of one style set (primary, secondary or label) at scale s. */
export function textStyle(t: EffectiveTemplate, set: StyleName, s: number): CSSProperties {
  const members =
    set === 'primary'
      ? {
          font: t.primaryFont,
          size: t.primarySize,
          color: t.primaryColor,
          bold: t.primaryBold,
          italic: t.primaryItalic,
          upper: t.primaryUppercase,
        }
      : set === 'secondary'
        ? {
            font: t.secondaryFont,
            size: t.secondarySize,
            color: t.secondaryColor,
            bold: t.secondaryBold,
            italic: t.secondaryItalic,
            upper: t.secondaryUppercase,
          }
        : {
            font: t.secondaryFont,
            size: t.labelSize,
            color: t.labelColor,
            bold: true,
            italic: false,
            upper: t.labelUppercase,
          };
  const style: CSSProperties = {
    fontFamily: text(members.font) || undefined,
    fontSize: num(members.size, 16) * s,
    color: text(members.color) || undefined,
    fontWeight: members.bold === true ? 'bold' : 'normal',
    fontStyle: members.italic === true ? 'italic' : 'normal',
    textTransform: members.upper === true ? 'uppercase' : 'none',
    lineHeight: 1.25,
    margin: 0,
    textShadow:
      t.textShadow === true ? `0 ${2 * s}px ${num(t.textShadowBlur, 0) * s}px ${text(t.textShadowColor)}` : 'none',
  };
  if (t.textOutline === true) {
    style.WebkitTextStroke = `${num(t.textOutlineWidth, 0) * s}px ${text(t.textOutlineColor)}`;
  }
  const maxLines = num(t.maxLines, 0);
  if (maxLines > 0) {
    style.display = '-webkit-box';
    style.WebkitLineClamp = maxLines;
    style.WebkitBoxOrient = 'vertical';
    style.overflow = 'hidden';
  }
  return style;
}

/** The style set a piece draws in: "label" and "secondary" name themselves, any
 *  other name is primary, except that a label piece styled "none" keeps the label set. */
export function styleSetOf(name: unknown, piece: 'headline' | 'subline' | 'label'): StyleName {
  if (name === 'label' || name === 'secondary') return name;
  if (name === 'none' && piece === 'label') return 'label';
  return 'primary';
}

export interface Piece {
  text: string;
  set: StyleName;
}

export interface Pieces {
  kind: string;
  headline: Piece | null;
  subline: Piece | null;
  label: Piece | null;
}

/** The content's headline, subline and label, each only when it has text and its
 *  style member is not "none". */
export function piecesOf(data: unknown, t: EffectiveTemplate): Pieces {
  const record = isRecord(data) ? data : {};
  const kind = text(record.kind);
  const content = isRecord(record.data) ? record.data : {};
  let headline = '';
  let subline = '';
  let label = '';
  if (kind === 'Nameplate') {
    headline = text(content.name);
    subline = text(content.title);
  } else if (kind === 'Lyrics') {
    headline = text(content.line1);
    subline = text(content.line2);
    if (t.labelVisible === true) label = text(content.section_label);
  } else if (kind === 'FreeText') {
    headline = text(content.text);
  }
  const piece = (value: string, styleName: unknown, which: 'headline' | 'subline' | 'label'): Piece | null =>
    value && styleName !== 'none' ? { text: value, set: styleSetOf(styleName, which) } : null;
  return {
    kind,
    headline: piece(headline, t.nameStyle, 'headline'),
    subline: piece(subline, t.titleStyle, 'subline'),
    label: piece(label, t.labelStyle, 'label'),
  };
}

/** The badge text of the banner variant. */
export function bannerBadgeOf(pieces: Pieces, t: EffectiveTemplate): string {
  if (pieces.kind === 'Lyrics' && pieces.label) return pieces.label.text;
  return text(t.bannerBadgeText) || 'LIVE';
}

// ---- Ticker ----

/** Seconds of one ticker pass: speed 1 takes 50 s, speed 10 takes 5 s. */
export function tickerSeconds(t: EffectiveTemplate): number {
  return (11 - num(t.scrollSpeed, 5)) * 5;
}

const two = (value: number) => String(value).padStart(2, '0');

/** The ticker text with "{time}" and "{date}" filled in from the local clock. */
export function tickerText(value: string, now: Date): string {
  return value
    .split('{time}')
    .join(`${two(now.getHours())}:${two(now.getMinutes())}`)
    .split('{date}')
    .join(now.toLocaleDateString(undefined, { dateStyle: 'short' }));
}

/** The strip's travel in percent of its own width: rtl enters from the right. */
export function tickerTravel(t: EffectiveTemplate): [number, number] {
  return t.scrollDirection === 'rtl' ? [100, -100] : [-100, 100];
}

/** Whether a strip position (percent) lies beyond the end of a pass. */
export function pastCycleEnd(position: number, direction: unknown): boolean {
  return direction === 'rtl' ? position < -98 : position > 98;
}

/** Whether the strip's move from `previous` to `latest` (percent) ends a pass: it reached the
 *  end, or it is back nearer the start. A busy machine can draw no frame at all in a pass's
 *  last moment (the last 1 % of the travel is 50 ms at speed 10), and the pass still ends. */
export function passEnded(previous: number, latest: number, direction: unknown): boolean {
  return pastCycleEnd(latest, direction) || (direction === 'rtl' ? latest > previous : latest < previous);
}

// ---- Motion ----

// A type, not an interface: motion's targets need the implicit index signature.
export type MotionState = {
  opacity: number;
  x: number;
  y: number;
  filter: string;
  scale: number;
};

const RESTING: MotionState = { opacity: 1, x: 0, y: 0, filter: 'blur(0px)', scale: 1 };

function motionState(kind: string, s: number, blurKind: string): MotionState {
  switch (kind) {
    case 'fade':
      return { ...RESTING, opacity: 0 };
    case 'slide-up':
      return { ...RESTING, opacity: 0, y: 40 * s };
    case 'slide-left':
      return { ...RESTING, opacity: 0, x: 60 * s };
    case 'slide-right':
      return { ...RESTING, opacity: 0, x: -60 * s };
    case blurKind:
      return { ...RESTING, opacity: 0, filter: 'blur(20px)', scale: 0.95 };
    default:
      return RESTING;
  }
}

export interface Motion {
  initial: MotionState;
  animate: MotionState;
  exit: MotionState;
  enterSeconds: number;
  exitSeconds: number;
}

/** Entry and exit of the box: each kind falls back to `animation` when absent or empty. */
export function motionOf(t: EffectiveTemplate, s: number): Motion {
  const entry = text(t.entryAnimation) || text(t.animation);
  const exit = text(t.exitAnimation) || text(t.animation);
  const enter = num(t.animationDuration, 0);
  return {
    initial: motionState(entry, s, 'blur-in'),
    animate: RESTING,
    exit: motionState(exit, s, 'blur-out'),
    enterSeconds: enter > 0 ? enter : 0.5,
    exitSeconds: typeof t.exitDuration === 'number' && Number.isFinite(t.exitDuration) ? t.exitDuration : 0.2,
  };
}
