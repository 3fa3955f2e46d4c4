// Draws one custom slide into a box that fills its container: the background, an
// optional background video and the elements (text, picture, video, shape) in
// stacking order, each with its entrance when the host asks for it. Text arrives as
// a rich-text document or as HTML; both become React elements from a short list of
// kept tags and style properties, so slide content never reaches the page as markup.
import { motion } from 'motion/react';
import { Fragment, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { JsonValue, SlideElement } from '../../generated/contract';
import { resolveAssetUrl } from '../../store/paths';
import { searchFit } from './autoFit';
import { motionPreset } from './transitions';
import { isRecord } from '../../lib/records';

const str = (value: unknown, fallback = ''): string => (typeof value === 'string' && value ? value : fallback);
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export interface SlideViewProps {
  slide: { background?: JsonValue | null; elements?: SlideElement[] | null; id?: string };
  scale: number;
  appDataDir: string | null;
  theme?: JsonValue | null;
  entranceEnabled?: boolean;
}

// ---- Background ----

export function slideBackgroundStyle(background: unknown, appDataDir: string | null): CSSProperties {
  if (!isRecord(background)) return {};
  const opacity = finite(background.opacity) ?? 1;
  switch (background.type) {
    case 'color':
      return { background: str(background.value), opacity };
    case 'image': {
      const fit = str(background.objectFit);
      return {
        backgroundImage: `url("${resolveAssetUrl(str(background.value), appDataDir)}")`,
        backgroundPosition: 'center',
        backgroundSize: fit === 'contain' ? 'contain' : fit === 'fill' ? '100% 100%' : 'cover',
        opacity,
      };
    }
    case 'video':
      return { background: '#000000' };
    case 'gradient':
      return {
        background: `linear-gradient(${finite(background.angle) ?? 0}deg, ${str(background.from)}, ${str(background.to)})`,
        opacity,
      };
    default:
      return {};
  }
}

// ---- Text: kept tags and styles ----

const KEPT_TAGS = new Set(['P', 'BR', 'SPAN', 'B', 'STRONG', 'I', 'EM', 'U', 'H1', 'H2', 'H3', 'UL', 'OL', 'LI']);
const KEPT_STYLES = new Set([
  'color',
  'font-family',
  'font-size',
  'font-weight',
  'font-style',
  'text-align',
  'text-decoration',
  'background-color',
  'line-height',
  'letter-spacing',
  'margin',
  'padding',
  'text-indent',
]);
const UNSAFE_VALUE = /url\s*\(|expression\s*\(|javascript:|behavior\s*:/i;
const POINTS = /^\s*(-?\d+(?:\.\d+)?)\s*pt\s*$/i;
export const RICH_TEXT_CLASS = 'slide-rich-text';

/** The style declarations that survive, as React style members; point sizes follow the slide's k. */
export function keptStyle(cssText: string): CSSProperties {
  const style: Record<string, string> = {};
  for (const declaration of cssText.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const property = declaration.slice(0, colon).trim().toLowerCase();
    let value = declaration.slice(colon + 1).trim();
    if (!KEPT_STYLES.has(property) || !value || UNSAFE_VALUE.test(value)) continue;
    const points = property === 'font-size' ? POINTS.exec(value) : null;
    if (points) value = `calc(${points[1]}pt * var(--slide-k, 1))`;
    style[property.replace(/-([a-z])/g, (_, letter: string) => letter.toUpperCase())] = value;
  }
  return style as CSSProperties;
}

function nodeToReact(node: Node, key: number): ReactNode {
  if (node.nodeType === 3) return node.textContent;
  if (node.nodeType !== 1) return null;
  const element = node as Element;
  const children = Array.from(element.childNodes).map(nodeToReact);
  if (!KEPT_TAGS.has(element.tagName)) return <Fragment key={key}>{element.textContent}</Fragment>;
  const tag = element.tagName.toLowerCase();
  if (tag === 'br') return <br key={key} />;
  const classes = (element.getAttribute('class') ?? '').split(/\s+/);
  const Tag = tag as 'p';
  return (
    <Tag
      key={key}
      className={classes.includes(RICH_TEXT_CLASS) ? RICH_TEXT_CLASS : undefined}
      style={keptStyle(element.getAttribute('style') ?? '')}
    >
      {children}
    </Tag>
  );
}

/** HTML or plain text as React elements: only the kept tags with their kept styles. */
export function htmlToReact(html: string): ReactNode {
  if (!html.includes('<')) return html;
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  return Array.from(parsed.body.childNodes).map(nodeToReact);
}

const markStyle = (marks: unknown): CSSProperties => {
  const style: CSSProperties = {};
  if (!Array.isArray(marks)) return style;
  for (const mark of marks) {
    if (!isRecord(mark)) continue;
    if (mark.type === 'bold') style.fontWeight = 700;
    else if (mark.type === 'italic') style.fontStyle = 'italic';
    else if (mark.type === 'underline') style.textDecoration = 'underline';
    else if (mark.type === 'textStyle' && isRecord(mark.attrs)) {
      const attrs = mark.attrs;
      if (str(attrs.color) && !UNSAFE_VALUE.test(str(attrs.color))) style.color = str(attrs.color);
      if (str(attrs.font) && !UNSAFE_VALUE.test(str(attrs.font))) style.fontFamily = str(attrs.font);
      const points = POINTS.exec(str(attrs.fontSize));
      if (points) style.fontSize = `calc(${points[1]}pt * var(--slide-k, 1))`;
      const lineHeight = Number(str(attrs.lineHeight));
      if (str(attrs.lineHeight) && Number.isFinite(lineHeight)) style.lineHeight = lineHeight;
    }
  }
  return style;
};

function plainText(node: unknown): string {
  if (!isRecord(node)) return '';
  if (node.type === 'text') return str(node.text);
  if (node.type === 'hardBreak') return '\n';
  return Array.isArray(node.content) ? node.content.map(plainText).join('') : '';
}

function inlineToReact(node: unknown, key: number): ReactNode {
  if (!isRecord(node)) return null;
  if (node.type === 'hardBreak') return <br key={key} />;
  if (node.type !== 'text') return plainText(node);
  const style = markStyle(node.marks);
  return Object.keys(style).length > 0 ? (
    <span key={key} style={style}>
      {str(node.text)}
    </span>
  ) : (
    <Fragment key={key}>{str(node.text)}</Fragment>
  );
}

const ALIGNS = new Set(['left', 'center', 'right', 'justify']);

function blockToReact(node: unknown, key: number): ReactNode {
  if (!isRecord(node)) return null;
  const attrs = isRecord(node.attrs) ? node.attrs : {};
  const style: CSSProperties = { ...keptStyle(str(attrs.dataStyle)) };
  if (ALIGNS.has(str(attrs.textAlign))) style.textAlign = str(attrs.textAlign) as CSSProperties['textAlign'];
  const inline = () => (Array.isArray(node.content) ? node.content.map(inlineToReact) : null);
  const blocks = () => (Array.isArray(node.content) ? node.content.map(blockToReact) : null);
  switch (node.type) {
    case 'paragraph':
      return (
        <p key={key} style={style}>
          {inline()}
        </p>
      );
    case 'heading': {
      const level = finite(attrs.level);
      if (level === 1 || level === 2 || level === 3) {
        const Tag = `h${level}` as 'h1';
        return (
          <Tag key={key} style={style}>
            {inline()}
          </Tag>
        );
      }
      return (
        <p key={key} style={style}>
          {inline()}
        </p>
      );
    }
    case 'bulletList':
      return <ul key={key}>{blocks()}</ul>;
    case 'orderedList':
      return <ol key={key}>{blocks()}</ol>;
    case 'listItem':
      return <li key={key}>{blocks()}</li>;
    default:
      return (
        <p key={key} style={{ whiteSpace: 'pre-wrap' }}>
          {plainText(node)}
        </p>
      );
  }
}

/** A text box's content: a document, or a string of HTML or plain text. */
export function textContent(content: unknown): ReactNode {
  if (isRecord(content) && Array.isArray(content.content)) return content.content.map(blockToReact);
  if (content === null || content === undefined) return '';
  return htmlToReact(typeof content === 'string' ? content : JSON.stringify(content));
}

// ---- Elements ----

interface ThemeLook {
  family: string;
  size: number;
  color: string;
}

export function textLook(element: SlideElement, theme: unknown): ThemeLook {
  const t = isRecord(theme) ? theme : {};
  const family = element.font_family && element.font_family !== 'inherit' ? element.font_family : null;
  const color = element.color && element.color !== 'inherit' ? element.color : null;
  return {
    family: family ?? str(t.defaultFontFamily, 'Arial'),
    size: finite(element.font_size) ?? finite(t.defaultFontSize) ?? 32,
    color: color ?? str(t.textColor, '#ffffff'),
  };
}

export function elementTransform(element: SlideElement): string | undefined {
  const parts: string[] = [];
  if (element.rotation) parts.push(`rotate(${element.rotation}deg)`);
  if (element.flipX) parts.push('scaleX(-1)');
  if (element.flipY) parts.push('scaleY(-1)');
  return parts.length ? parts.join(' ') : undefined;
}

export function imageFilter(element: SlideElement): string | undefined {
  const value = finite(element.filterValue) ?? 100;
  switch (element.filter) {
    case 'grayscale':
      return `grayscale(${value}%)`;
    case 'sepia':
      return `sepia(${value}%)`;
    case 'brightness':
      return `brightness(${(100 + value) / 100})`;
    case 'blur':
      return `blur(${value / 4}px)`;
    default:
      return undefined;
  }
}

function ShapeElement({ element }: { element: SlideElement }) {
  const fill = element.fillColor || element.color || '#ffffff';
  const stroke = element.strokeColor || undefined;
  const strokeWidth = (finite(element.strokeWidth) ?? 0) / 10.8;
  const common = { fill, stroke, strokeWidth, vectorEffect: 'non-scaling-stroke' as const };
  let shape: ReactNode = null;
  switch (element.shape) {
    case 'rect':
      shape = <rect x={0} y={0} width={100} height={100} {...common} />;
      break;
    case 'rounded': {
      const radius = Math.max(0, finite(element.borderRadius) ?? 12) / 10.8;
      shape = <rect x={0} y={0} width={100} height={100} rx={radius} ry={radius} {...common} />;
      break;
    }
    case 'circle':
      shape = <ellipse cx={50} cy={50} rx={50} ry={50} {...common} />;
      break;
    case 'triangle':
      shape = <polygon points="50,4 96,96 4,96" {...common} />;
      break;
    case 'line': {
      const color = element.strokeColor && element.strokeColor !== 'none' ? element.strokeColor : fill;
      shape = (
        <line
          x1={2}
          y1={50}
          x2={98}
          y2={50}
          stroke={color}
          strokeWidth={(finite(element.strokeWidth) || 4) / 10.8}
          vectorEffect="non-scaling-stroke"
        />
      );
      break;
    }
  }
  return (
    <svg className="slide-fill" viewBox="0 0 100 100" preserveAspectRatio="none" data-testid="slide-shape">
      {shape}
    </svg>
  );
}

const V_ALIGN: Record<string, CSSProperties['justifyContent']> = { middle: 'center', bottom: 'flex-end' };

function TextElement({ element, scale, theme }: { element: SlideElement; scale: number; theme: unknown }) {
  const look = textLook(element, theme);
  const box = useRef<HTMLDivElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const full = look.size * scale;
  const shrink = element.autoSize === 'shrink';
  const [shrunk, setShrunk] = useState<number | null>(null);
  const contentKey = JSON.stringify(element.content ?? '');
  useLayoutEffect(() => {
    if (!shrink || !box.current || !block.current) return;
    const width = box.current.clientWidth - 4;
    const height = box.current.clientHeight - 4;
    if (width <= 0 || height <= 0) return;
    // One invisible copy of the block at a time, laid out at each trial size.
    const trial = block.current.cloneNode(true) as HTMLDivElement;
    trial.style.cssText += `;position:absolute;visibility:hidden;left:0;top:0;width:${width}px;height:auto;`;
    box.current.appendChild(trial);
    try {
      const best = searchFit(
        full,
        (size) => {
          trial.style.fontSize = `${size}pt`;
          trial.style.setProperty('--slide-k', String(size / look.size));
          return trial.scrollHeight <= height;
        },
        8,
      );
      setShrunk(best < full ? Math.floor(best) : null);
    } finally {
      trial.remove();
    }
  }, [shrink, full, contentKey, look.size, look.family, element.w, element.h]);
  const size = shrink && shrunk !== null ? shrunk : full;
  return (
    <div ref={box} className="slide-text-box" style={{ justifyContent: V_ALIGN[str(element.v_align)] ?? 'flex-start' }}>
      <div
        ref={block}
        className={`slide-text ${RICH_TEXT_CLASS}`}
        style={
          {
            fontFamily: look.family,
            fontSize: `${size}pt`,
            '--slide-k': String(size / look.size),
            color: look.color,
            fontWeight: element.bold ? 700 : undefined,
            fontStyle: element.italic ? 'italic' : undefined,
            textAlign: (element.align || 'left') as CSSProperties['textAlign'],
            textShadow: element.shadow === false ? undefined : `0 2px 8px ${element.shadow_color || 'rgba(0,0,0,0.6)'}`,
          } as CSSProperties
        }
      >
        {textContent(element.content)}
      </div>
    </div>
  );
}

function ElementBody({
  element,
  scale,
  appDataDir,
  theme,
}: {
  element: SlideElement;
  scale: number;
  appDataDir: string | null;
  theme: unknown;
}) {
  switch (element.kind) {
    case 'text':
      return <TextElement element={element} scale={scale} theme={theme} />;
    case 'image': {
      const border = isRecord(element.border) ? element.border : null;
      return (
        <img
          className="slide-fill"
          alt=""
          src={resolveAssetUrl(str(element.content), appDataDir)}
          style={{
            objectFit: (element.objectFit || 'contain') as CSSProperties['objectFit'],
            objectPosition: element.objectPosition || 'center',
            borderRadius: finite(element.borderRadius) ?? undefined,
            border: border ? `${finite(border.width) ?? 0}px solid ${str(border.color)}` : undefined,
            filter: imageFilter(element),
            boxSizing: 'border-box',
          }}
        />
      );
    }
    case 'video':
      return (
        <video
          className="slide-fill"
          src={resolveAssetUrl(str(element.content), appDataDir)}
          style={{ objectFit: (element.objectFit || 'contain') as CSSProperties['objectFit'] }}
          autoPlay
          playsInline
          loop={element.loop !== false}
          muted={element.muted !== false}
        />
      );
    case 'shape':
      return <ShapeElement element={element} />;
    default:
      return null;
  }
}

function useReducedMotion(): boolean {
  const [query] = useState(() =>
    typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null,
  );
  const [reduced, setReduced] = useState(() => query?.matches ?? false);
  useLayoutEffect(() => {
    if (!query) return;
    const changed = () => setReduced(query.matches);
    query.addEventListener?.('change', changed);
    return () => query.removeEventListener?.('change', changed);
  }, [query]);
  return reduced;
}

export function SlideView({ slide, scale, appDataDir, theme = null, entranceEnabled = false }: SlideViewProps) {
  const reduced = useReducedMotion();
  const background = isRecord(slide.background) ? slide.background : null;
  const elements = Array.isArray(slide.elements) ? slide.elements : [];
  return (
    <div className="slide-view" data-testid="slide-view">
      <div className="slide-fill" style={{ ...slideBackgroundStyle(background, appDataDir), zIndex: 0 }} />
      {background?.type === 'video' ? (
        <video
          className="slide-fill"
          style={{
            zIndex: 0,
            objectFit: str(background.objectFit, 'cover') as CSSProperties['objectFit'],
            opacity: finite(background.opacity) ?? 1,
          }}
          src={resolveAssetUrl(str(background.value), appDataDir)}
          autoPlay
          playsInline
          loop={background.loop !== false}
          muted={background.muted !== false}
        />
      ) : null}
      {elements
        .filter((element) => !element.hidden)
        .map((element) => {
          const placed = (
            <div
              key={element.id}
              className="slide-element"
              data-kind={element.kind}
              style={{
                left: `${element.x ?? 0}%`,
                top: `${element.y ?? 0}%`,
                width: `${element.w ?? 0}%`,
                height: `${element.h ?? 0}%`,
                zIndex: element.z_index,
                opacity: finite(element.opacity) ?? 1,
                transform: elementTransform(element),
              }}
            >
              <ElementBody element={element} scale={scale} appDataDir={appDataDir} theme={theme} />
            </div>
          );
          const entrance = isRecord(element.entrance) ? element.entrance : null;
          if (!entranceEnabled || reduced || !entrance || str(entrance.type, 'none') === 'none') return placed;
          const preset = motionPreset(str(entrance.type));
          return (
            <motion.div
              key={`${slide.id ?? ''}:${element.id}`}
              className="slide-fill"
              style={{ zIndex: element.z_index }}
              initial={preset.initial}
              animate={preset.animate}
              transition={{
                duration: (finite(entrance.duration) ?? 0) / 1000,
                delay: (finite(entrance.delay) ?? 0) / 1000,
              }}
            >
              {placed}
            </motion.div>
          );
        })}
    </div>
  );
}

/** The largest 16:9 box inside an area, and its scale against the reference height; all
 *  zero while the area has no size (the last answer stays when it shrinks to nothing). */
export function fit16x9(width: number, height: number, referenceHeight: number) {
  const boxWidth = Math.min(width, (height * 16) / 9);
  const boxHeight = (boxWidth * 9) / 16;
  return { width: boxWidth, height: boxHeight, scale: boxHeight / (referenceHeight > 0 ? referenceHeight : 1080) };
}

/** A slide drawn in the largest 16:9 box of its panel (stage display, previews). */
export function SlideBox({
  slide,
  referenceHeight,
  appDataDir,
  theme,
}: Omit<SlideViewProps, 'scale' | 'entranceEnabled'> & { referenceHeight: number }) {
  const area = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const measure = () => {
      const { clientWidth, clientHeight } = element;
      if (clientWidth > 0 && clientHeight > 0) setSize({ width: clientWidth, height: clientHeight });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const box = fit16x9(size.width, size.height, referenceHeight);
  return (
    <div ref={area} className="slide-box-area">
      {box.width > 0 && box.height > 0 ? (
        <div className="slide-box" style={{ width: box.width, height: box.height }}>
          <SlideView slide={slide} scale={box.scale} appDataDir={appDataDir} theme={theme} />
        </div>
      ) : null}
    </div>
  );
}
