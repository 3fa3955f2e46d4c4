// Draws one custom slide into a box that fills its container: the background, an
// optional background video and the elements (text, picture, video, shape) in
// stacking order, each with its entrance when the host asks for it. Text arrives as
// a rich-text document or as HTML; both become React elements from a short list of
// kept tags and style properties, so slide content never reaches the page as markup.
import { motion } from 'motion/react';
import {
  Fragment,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import type { JsonValue, SlideElement } from '../../generated/contract';
import { resolveAssetUrl } from '../../store/paths';
import { searchFit } from './autoFit';
import { motionPreset } from './transitions';
import { isRecord } from '../../lib/records';
import { isSafeCssValue, keptDeclarations, KEPT_TAGS, RICH_TEXT_CLASS } from '../../slides/cssSafety';
import { FifoCache, SLIDE_TEXT_CACHE_SIZE } from '../../slides/fifoCache';
import { DrawnPicture } from '../../slides/drawnPicture';
import { usePictureFor, type PictureUse } from '../../slides/smallPictures';
import { useReleasedMedia } from './releasedMedia';

export { RICH_TEXT_CLASS };

const str = (value: unknown, fallback = ''): string => (typeof value === 'string' && value ? value : fallback);
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export interface SlideViewProps {
  slide: { background?: JsonValue | null; elements?: SlideElement[] | null; id?: string };
  scale: number;
  appDataDir: string | null;
  theme?: JsonValue | null;
  entranceEnabled?: boolean;
  /** Elements left out (the editor leaves out the one it edits in place). */
  hiddenElementIds?: ReadonlyArray<string>;
  /** The drawn width in CSS pixels of a thumbnail: its pictures are drawn from small copies. */
  thumbnailWidth?: number;
  /** What a thumbnail draws while a copy is being made (nothing by default). */
  pictureUse?: PictureUse;
  /** The widest, in device pixels, a full-size background picture is drawn (a small box
   *  drawn without copies, as the stage window's); undefined draws it whole. */
  pictureWidth?: number;
}

// ---- Background ----

/** A colour from slide content, or nothing when it could fetch or run anything. */
const safeColor = (value: unknown): string => (isSafeCssValue(str(value)) ? str(value) : '');

// A slide without a background draws black, as every other item does.
const NO_BACKGROUND: CSSProperties = { background: '#000000' };

/** The address of a picture background, or the empty text for any other background. */
export function backgroundPictureUrl(background: unknown, appDataDir: string | null): string {
  return isRecord(background) && background.type === 'image' ? resolveAssetUrl(str(background.value), appDataDir) : '';
}

/** The object-fit that draws a picture as a background of this fit would be drawn. */
export function pictureFit(fit: string): 'contain' | 'fill' | 'cover' {
  return fit === 'contain' ? 'contain' : fit === 'fill' ? 'fill' : 'cover';
}

/** The background's style; `pictureUrl` draws a picture background from another address (a small copy). */
export function slideBackgroundStyle(
  background: unknown,
  appDataDir: string | null,
  pictureUrl?: string,
): CSSProperties {
  if (!isRecord(background)) return NO_BACKGROUND;
  const opacity = finite(background.opacity) ?? 1;
  switch (background.type) {
    case 'color':
      return { background: safeColor(background.value), opacity };
    case 'image': {
      const fit = str(background.objectFit);
      const url = pictureUrl ?? resolveAssetUrl(str(background.value), appDataDir);
      return {
        backgroundImage: url ? `url("${url}")` : undefined,
        backgroundPosition: 'center',
        backgroundSize: fit === 'contain' ? 'contain' : fit === 'fill' ? '100% 100%' : 'cover',
        opacity,
      };
    }
    case 'video':
      return { background: '#000000' };
    case 'gradient':
      return {
        background: `linear-gradient(${finite(background.angle) ?? 0}deg, ${safeColor(background.from)}, ${safeColor(background.to)})`,
        opacity,
      };
    default:
      return {};
  }
}

// ---- Text: kept tags and styles ----

const POINTS = /^\s*(-?\d+(?:\.\d+)?)\s*pt\s*$/i;

/** The style declarations that survive, as React style members; point sizes follow the slide's k. */
export function keptStyle(cssText: string): CSSProperties {
  const style: Record<string, string> = {};
  for (const [property, kept] of keptDeclarations(cssText)) {
    let value = kept;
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
      if (safeColor(attrs.color)) style.color = safeColor(attrs.color);
      if (safeColor(attrs.font)) style.fontFamily = safeColor(attrs.font);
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

// Converted documents by their JSON text, per window: thumbnails and repeated
// drawings of one slide convert each text once.
const convertedText = new FifoCache<ReactNode>(SLIDE_TEXT_CACHE_SIZE);

/** A document's React elements, converted once per JSON text. */
export function documentToReact(document: Record<string, unknown>, key = JSON.stringify(document)): ReactNode {
  const cached = convertedText.get(key);
  if (cached !== undefined) return cached;
  const converted = Array.isArray(document.content) ? document.content.map(blockToReact) : null;
  convertedText.set(key, converted);
  return converted;
}

/** A text box's content: a document, or a string of HTML or plain text. */
export function textContent(content: unknown, key?: string): ReactNode {
  if (isRecord(content) && Array.isArray(content.content)) return documentToReact(content, key);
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
  const family =
    element.font_family && element.font_family !== 'inherit' ? safeColor(element.font_family) || null : null;
  const color = element.color && element.color !== 'inherit' ? safeColor(element.color) || null : null;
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
  const fill = safeColor(element.fillColor) || safeColor(element.color) || '#ffffff';
  const stroke = safeColor(element.strokeColor) || undefined;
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
      const color =
        element.strokeColor !== 'none' && safeColor(element.strokeColor) ? safeColor(element.strokeColor) : fill;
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

// Finished shrink fits by text, box, size and face: 150 thumbnails of one deck lay
// each text out once, and a slide staged is fitted when it goes live.
const shrinkFits = new FifoCache<number | null>(1024);

/** The height in percent of the slide that a "grow" box takes for a block of this height. */
export function grownHeight(blockHeight: number, slideHeight: number, h: number): number {
  if (slideHeight <= 0) return h;
  const needed = (blockHeight / slideHeight) * 100;
  return needed > h + 0.05 ? needed : h;
}

interface TextElementProps {
  element: SlideElement;
  scale: number;
  theme: unknown;
  /** A "grow" box reports the height it needs, in percent of the slide. */
  onGrow?: (id: string, heightPercent: number) => void;
}

function TextElement({ element, scale, theme, onGrow }: TextElementProps) {
  const look = textLook(element, theme);
  const box = useRef<HTMLDivElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const full = look.size * scale;
  const shrink = element.autoSize === 'shrink';
  const grow = element.autoSize === 'grow';
  const [shrunk, setShrunk] = useState<number | null>(null);
  const contentKey = JSON.stringify(element.content ?? '');
  useLayoutEffect(() => {
    if (!shrink || !box.current || !block.current) return;
    const width = box.current.clientWidth - 4;
    const height = box.current.clientHeight - 4;
    if (width <= 0 || height <= 0) return;
    const fitKey = [contentKey, width, height, full, look.family, element.bold, element.italic, element.align].join(
      '|',
    );
    if (shrinkFits.has(fitKey)) {
      setShrunk(shrinkFits.get(fitKey) ?? null);
      return;
    }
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
      const fitted = best < full ? Math.floor(best) : null;
      shrinkFits.set(fitKey, fitted);
      setShrunk(fitted);
    } finally {
      trial.remove();
    }
  }, [
    shrink,
    full,
    contentKey,
    look.size,
    look.family,
    element.w,
    element.h,
    element.bold,
    element.italic,
    element.align,
  ]);
  const id = element.id;
  const h = element.h ?? 0;
  useLayoutEffect(() => {
    const measured = block.current;
    if (!grow || !onGrow || !measured) return;
    const measure = () => {
      const slide = measured.closest('.slide-view');
      if (slide) onGrow(id, grownHeight(measured.offsetHeight, slide.clientHeight, h));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(measured);
    return () => observer.disconnect();
  }, [grow, onGrow, id, h, contentKey, full]);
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
            textShadow:
              element.shadow === false
                ? undefined
                : `0 2px 8px ${safeColor(element.shadow_color) || 'rgba(0,0,0,0.6)'}`,
          } as CSSProperties
        }
      >
        {textContent(element.content, contentKey)}
      </div>
    </div>
  );
}

/** A picture element; in a thumbnail it is drawn from a small copy, as wide as its box. */
function PictureElement({
  element,
  appDataDir,
  thumbnailWidth,
  pictureUse,
}: {
  element: SlideElement;
  appDataDir: string | null;
  thumbnailWidth?: number;
  pictureUse?: PictureUse;
}) {
  const border = isRecord(element.border) ? element.border : null;
  const boxWidth = thumbnailWidth === undefined ? undefined : (thumbnailWidth * (finite(element.w) ?? 100)) / 100;
  const full = resolveAssetUrl(str(element.content), appDataDir);
  const src = usePictureFor(full, boxWidth, pictureUse);
  // Nothing while the small copy is being made.
  if (!src && full) return null;
  return (
    <img
      className="slide-fill"
      alt=""
      src={src}
      style={{
        objectFit: (element.objectFit || 'contain') as CSSProperties['objectFit'],
        objectPosition: element.objectPosition || 'center',
        borderRadius: finite(element.borderRadius) ?? undefined,
        border: border ? `${finite(border.width) ?? 0}px solid ${safeColor(border.color)}` : undefined,
        filter: imageFilter(element),
        boxSizing: 'border-box',
      }}
    />
  );
}

function VideoElement({ element, appDataDir }: { element: SlideElement; appDataDir: string | null }) {
  const hold = useReleasedMedia();
  return (
    <video
      ref={hold}
      className="slide-fill"
      src={resolveAssetUrl(str(element.content), appDataDir)}
      style={{ objectFit: (element.objectFit || 'contain') as CSSProperties['objectFit'] }}
      autoPlay
      playsInline
      loop={element.loop !== false}
      muted={element.muted !== false}
    />
  );
}

function ElementBody({
  element,
  scale,
  appDataDir,
  theme,
  onGrow,
  thumbnailWidth,
  pictureUse,
}: {
  element: SlideElement;
  scale: number;
  appDataDir: string | null;
  theme: unknown;
  onGrow?: TextElementProps['onGrow'];
  thumbnailWidth?: number;
  pictureUse?: PictureUse;
}) {
  switch (element.kind) {
    case 'text':
      return <TextElement element={element} scale={scale} theme={theme} onGrow={onGrow} />;
    case 'image':
      return (
        <PictureElement
          element={element}
          appDataDir={appDataDir}
          thumbnailWidth={thumbnailWidth}
          pictureUse={pictureUse}
        />
      );
    case 'video':
      return <VideoElement element={element} appDataDir={appDataDir} />;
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

export function SlideView({
  slide,
  scale,
  appDataDir,
  theme = null,
  entranceEnabled = false,
  hiddenElementIds,
  thumbnailWidth,
  pictureUse,
  pictureWidth,
}: SlideViewProps) {
  const reduced = useReducedMotion();
  // Heights of "grow" boxes whose text needs more than their own height, by element id.
  const [grown, setGrown] = useState<Record<string, number>>({});
  const onGrow = useCallback(
    (id: string, height: number) => setGrown((known) => (known[id] === height ? known : { ...known, [id]: height })),
    [],
  );
  const background = isRecord(slide.background) ? slide.background : null;
  const elements = Array.isArray(slide.elements) ? slide.elements : [];
  const backgroundPicture = usePictureFor(backgroundPictureUrl(background, appDataDir), thumbnailWidth, pictureUse);
  const holdBackground = useReleasedMedia();
  // The audience windows draw a full-size background picture themselves (see DrawnPicture);
  // thumbnails and monitors draw their small copies as backgrounds.
  const drawnBackground = thumbnailWidth === undefined && background?.type === 'image' ? backgroundPicture : '';
  return (
    <div className="slide-view" data-testid="slide-view">
      <div
        className="slide-fill"
        style={{ ...slideBackgroundStyle(background, appDataDir, drawnBackground ? '' : backgroundPicture), zIndex: 0 }}
      >
        {drawnBackground ? (
          <DrawnPicture
            url={drawnBackground}
            fit={pictureFit(str(background?.objectFit))}
            width={pictureWidth}
            className="slide-fill"
            testId="slide-background-picture"
          />
        ) : null}
      </div>
      {background?.type === 'video' ? (
        <video
          ref={holdBackground}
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
        .filter((element) => !element.hidden && !hiddenElementIds?.includes(element.id))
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
                height: `${(element.autoSize === 'grow' ? grown[element.id] : undefined) ?? element.h ?? 0}%`,
                zIndex: element.z_index,
                opacity: finite(element.opacity) ?? 1,
                transform: elementTransform(element),
              }}
            >
              <ElementBody
                element={element}
                scale={scale}
                appDataDir={appDataDir}
                theme={theme}
                onGrow={onGrow}
                thumbnailWidth={thumbnailWidth}
                pictureUse={pictureUse}
              />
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

/** A slide drawn in the largest 16:9 box of its panel (stage display, previews). A
 *  console monitor (`pictureUse`) draws its pictures from copies; the stage display,
 *  in the audience's web process, draws them as they are and makes no copies there. */
export function SlideBox({
  slide,
  referenceHeight,
  appDataDir,
  theme,
  pictureUse,
}: Omit<SlideViewProps, 'scale' | 'entranceEnabled' | 'thumbnailWidth' | 'pictureWidth'> & {
  referenceHeight: number;
}) {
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
          <SlideView
            slide={slide}
            scale={box.scale}
            appDataDir={appDataDir}
            theme={theme}
            thumbnailWidth={pictureUse ? box.width : undefined}
            pictureUse={pictureUse}
            pictureWidth={pictureUse ? undefined : Math.ceil(box.width * (window.devicePixelRatio || 1))}
          />
        </div>
      ) : null}
    </div>
  );
}
