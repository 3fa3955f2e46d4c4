// Draws one output frame in layers: background, item (with its transition),
// lower third, background logo, props, corner logo and the test pattern. A
// blanked frame is only black. The same view draws the console's preview.
import { AnimatePresence, motion } from 'motion/react';
import {
  Component,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';
import type { DisplayItem, MediaItem, PropItem, Verse } from '../../store/backend';
import type { CustomSlideData, SceneCompositionData, SongSlideData, TimerData } from '../../generated/contract';
import { AudienceLowerThird } from '../../live/lowerThird/AudienceLowerThird';
import { CameraView } from '../../live/camera/CameraView';
import { isPhoneCamera } from '../../lib/cameraModel';
import { useCameraLook, useCameraOrientation } from '../../live/camera/hooks';
import { itemKey } from '../../store/items';
import { resolveAssetUrl } from '../../store/paths';
import { useT } from '../../ui/i18n/LocaleProvider';
import './frame.css';
import { cachedFit, fitVerse, type FitInput } from './autoFit';
import { SlideView } from './SlideView';
import { SongPageView } from './SongPageView';
import { motionPreset, watchBlurFrames } from './transitions';
import { usePlayableUrl } from './playableUrl';
import { useReleasedMedia } from './releasedMedia';
import { DrawnPicture } from '../../slides/drawnPicture';
import { usePictureFor } from '../../slides/smallPictures';
import type { OutputFrame } from './frame';
import { audienceTimerText, clockText, propClockText, readTimer, timerColor } from './timeText';
import { isRecord } from '../../lib/records';

type Data = Record<string, unknown>;
const str = (value: unknown, fallback = ''): string => (typeof value === 'string' && value ? value : fallback);
const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

export interface FrameRuntime {
  windowScale: number;
  appDataDir: string | null;
  monitorTest: boolean;
  videoRef?: (element: HTMLMediaElement | null) => void;
  /** Streams of cameras by device id; a camera layer shows its stream when one is handed in. */
  cameraStreams?: Map<string, MediaStream>;
  onItemPainted?: (key: string) => void;
  /** Each completed pass of a lower-third ticker. */
  onLowerThirdCycleComplete?: () => void;
  /** The drawn width in CSS pixels of a console monitor: its pictures (slides, picture
   *  items, the background picture) are drawn from copies this wide, never full size. */
  thumbnailWidth?: number;
}

export interface OutputFrameViewProps {
  frame: OutputFrame;
  runtime: FrameRuntime;
  mode?: 'output' | 'preview';
  silent?: boolean;
}

// ---- Transitions ----

export function transitionOf(item: DisplayItem, settings: OutputFrame['settings']): { kind: string; duration: number } {
  const camera = item.type === 'Camera' ? item.data : null;
  const slideTransition = item.type === 'CustomSlide' && isRecord(item.data.transition) ? item.data.transition : null;
  const kind =
    (camera && str(camera.transition)) ||
    (slideTransition && str(slideTransition.type)) ||
    str(settings.slide_transition, 'fade');
  const duration =
    camera && typeof camera.transitionDuration === 'number'
      ? camera.transitionDuration
      : slideTransition && typeof slideTransition.duration === 'number'
        ? slideTransition.duration / 1000
        : num(settings.slide_transition_duration, 0.4);
  return { kind, duration };
}

// ---- Error panel of one item ----

class ItemBoundary extends Component<{ label: string; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch(error: unknown) {
    console.error(`[ErrorBoundary] ${this.props.label}:`, error);
  }
  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="frame-error" data-testid="projection-error">
        <div className="frame-error-mark">!</div>
        <div className="frame-error-title">Projection Error</div>
        <div className="frame-error-hint">See the Quorvane console. Output will recover on the next slide.</div>
      </div>
    );
  }
}

// ---- Item kinds ----

/** The fit input of a verse in a layer of the given size, from the frame's settings. */
function verseFitInput(text: string, frame: OutputFrame, scale: number, width: number, height: number): FitInput {
  return {
    text,
    fontFamily: str(frame.settings.verse_font_family, 'Georgia, serif'),
    fontSize: num(frame.settings.font_size, 72),
    scale,
    layerWidth: width,
    layerHeight: height,
  };
}

// The last size of the verse layer, per mode: a verse fitted in advance (while staged)
// is found under it, so the first render of a new live verse already has its size.
const lastLayer: Record<'output' | 'preview', { width: number; height: number }> = {
  output: { width: 0, height: 0 },
  preview: { width: 0, height: 0 },
};

/** The fonts have changed: every fitted size may be wrong, so the verse layers fit again. */
function useFontsGeneration(): number {
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    const fonts = document.fonts as FontFaceSet | undefined;
    if (!fonts?.addEventListener) return;
    const loaded = () => setGeneration((value) => value + 1);
    fonts.addEventListener('loadingdone', loaded);
    return () => fonts.removeEventListener('loadingdone', loaded);
  }, []);
  return generation;
}

function VerseLayer({
  data,
  frame,
  runtime,
  preview,
}: {
  data: Verse;
  frame: OutputFrame;
  runtime: FrameRuntime;
  preview: boolean;
}) {
  const base = frame.baseSettings;
  const scale = runtime.windowScale;
  const layer = useRef<HTMLDivElement>(null);
  const text = str(data.text);
  const family = str(frame.settings.verse_font_family, 'Georgia, serif');
  const fontSize = num(frame.settings.font_size, 72);
  const autoFit = frame.settings.scripture_auto_fit !== false;
  const fonts = useFontsGeneration();
  const mode = preview ? 'preview' : 'output';
  const fitKey = JSON.stringify([text, family, fontSize, scale, fonts]);
  // The fitted size of this text, kept in a ref: when the size drawn already is the
  // fitted one (found fitted in advance), the layout effect changes nothing and the verse
  // is not drawn a second time; a state change forces the redraw otherwise.
  const fit = useRef<{ key: string; size: number | null } | null>(null);
  const [, redraw] = useState(0);
  const current = fit.current?.key === fitKey ? fit.current : null;
  // Until the layout effect has fitted the verse, a verse without a known size is laid
  // out hidden, so the page never lays out (or shows) the text at a size it drops.
  const known = current
    ? current.size
    : autoFit
      ? (cachedFit(verseFitInput(text, frame, scale, lastLayer[mode].width, lastLayer[mode].height)) ?? undefined)
      : null;
  useLayoutEffect(() => {
    if (!autoFit || !layer.current) return;
    // The layout size, not the drawn one: an entering transition may scale or move the layer.
    const width = layer.current.offsetWidth;
    const height = layer.current.offsetHeight;
    if (width > 0 && height > 0) lastLayer[mode] = { width, height };
    const start = performance.now();
    const size = fitVerse(verseFitInput(text, frame, scale, width, height));
    // Read by the take benchmark: the cost of one fit.
    performance.measure('qv-verse-fit', { start, end: performance.now() });
    const drawn = fit.current?.key === fitKey ? fit.current.size : drawnSize.current;
    fit.current = { key: fitKey, size };
    if (size !== drawn) redraw((value) => value + 1);
    // `frame` is read for the family and size only, which fitKey carries.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [autoFit, fitKey, mode]);
  const pending = autoFit && known === undefined;
  const size = autoFit && typeof known === 'number' ? known : fontSize * scale;
  // What this render draws: a fitted size, or undefined while the text waits hidden.
  const drawnSize = useRef<number | null | undefined>(undefined);
  drawnSize.current = pending ? undefined : autoFit ? (known ?? null) : null;
  const refSize = num(base.reference_font_size, 36) * scale;
  const refColor = str(base.reference_color, frame.colors.referenceText);
  const verse = num(data.verse, 0);
  const verseEnd = typeof data.verse_end === 'number' && data.verse_end > verse ? `-${data.verse_end}` : '';
  const reference = (
    <div
      className="frame-reference"
      style={{
        fontSize: `${refSize}pt`,
        fontFamily: str(base.reference_font_family, 'Arial, sans-serif'),
        color: refColor,
      }}
    >
      {str(data.book)} <span>{`${String(data.chapter)}:${verse}${verseEnd}`}</span>
      {str(data.version) ? (
        <span
          className="frame-version"
          style={{
            fontSize: `${num(base.version_font_size, Math.round((refSize / scale) * 0.65)) * scale}pt`,
            color: str(base.version_color) || refColor,
            opacity: str(base.version_color) ? 1 : 0.6,
          }}
        >
          ({str(data.version)})
        </span>
      ) : null}
    </div>
  );
  const top = frame.settings.reference_position === 'top';
  const part =
    typeof data.split_index === 'number' && typeof data.total_splits === 'number'
      ? `PART ${data.split_index + 1} / ${data.total_splits}`
      : null;
  return (
    <div ref={layer} className="frame-verse" style={{ padding: 64 * scale, gap: 32 * scale }}>
      {/* The verse is drawn at rest: the item's transition fades the whole layer, and a
          second animation inside it (the text rising) kept the projector's first frame of a
          take waiting under software rendering. */}
      <div className="frame-verse-content" style={{ gap: 32 * scale, visibility: pending ? 'hidden' : undefined }}>
        {top ? reference : null}
        <div className="frame-verse-block">
          <p
            className="frame-verse-text"
            data-testid="verse-text"
            style={{
              fontFamily: family,
              fontSize: `${size}pt`,
              color: frame.colors.verseText,
              display: pending ? 'none' : undefined,
            }}
          >
            {text}
          </p>
          {part ? (
            <div className="frame-part" style={{ fontSize: `${12 * scale}pt`, color: frame.colors.verseText }}>
              {part}
            </div>
          ) : null}
        </div>
        {top ? null : reference}
      </div>
    </div>
  );
}

const FIT: Record<string, CSSProperties['objectFit']> = { cover: 'cover', fill: 'fill' };

function MediaLayer({
  data,
  frame,
  runtime,
  silent,
}: {
  data: MediaItem;
  frame: OutputFrame;
  runtime: FrameRuntime;
  silent: boolean;
}) {
  const src = resolveAssetUrl(str(data.path), runtime.appDataDir);
  const fit = FIT[str(data.fit_mode)] ?? 'contain';
  const type = str(data.media_type);
  const playable = usePlayableUrl(type === 'Image' ? '' : src) ?? undefined;
  const hold = useReleasedMedia();
  const picture = usePictureFor(type === 'Image' ? src : '', runtime.thumbnailWidth, 'monitor');
  // A picture item is never an <img>: under the web view's software painting every new <img>
  // of a large picture kept a copy of it after it left the page, so a service that took the
  // same pictures again and again grew by megabytes a take. The audience windows draw the
  // full picture themselves (see DrawnPicture); the console's monitors draw a small copy as
  // the layer's background.
  if (type === 'Image' && runtime.thumbnailWidth === undefined) {
    return <DrawnPicture url={picture} fit={fit} className="frame-full" testId="picture-item" />;
  }
  if (type === 'Image') {
    return (
      <div
        className="frame-full"
        data-testid="picture-item"
        style={{
          backgroundImage: picture ? `url("${picture}")` : undefined,
          backgroundSize: fit === 'fill' ? '100% 100%' : fit,
          backgroundPosition: 'center',
          backgroundRepeat: 'no-repeat',
        }}
      />
    );
  }
  if (type === 'Audio') {
    return (
      <div className="frame-audio">
        <div
          className="frame-audio-note"
          style={{ color: frame.colors.referenceText, borderColor: `${frame.colors.referenceText}66` }}
        >
          ♪
        </div>
        <div style={{ color: frame.colors.verseText, fontSize: '1.875rem', fontWeight: 700 }}>{str(data.name)}</div>
        <div style={{ color: frame.colors.referenceText }} className="frame-now-playing">
          Now Playing
        </div>
        {silent ? null : (
          <audio
            ref={(element) => {
              hold(element);
              if (element) element.volume = num(data.volume, 1);
              runtime.videoRef?.(element);
            }}
            src={playable}
            autoPlay
            loop={data.loop_playback !== false}
          />
        )}
      </div>
    );
  }
  return (
    <video
      className="frame-full"
      data-testid="live-video"
      src={playable}
      style={{ objectFit: fit }}
      loop={data.loop_playback !== false}
      autoPlay={!silent}
      muted={silent}
      playsInline
      ref={(element) => {
        hold(element);
        if (silent) return;
        if (element) {
          element.playbackRate = num(data.playback_rate, 1);
          element.volume = num(data.volume, 1);
        }
        runtime.videoRef?.(element);
      }}
    />
  );
}

function useTicker(ms: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

// The timer's size follows its own layer (15 % of its width, container units) within bounds
// that scale with the frame, so a zone or the console's small program monitor draws it to
// the same proportions as the projector.
function TimerLayer({ data, scale }: { data: TimerData; scale: number }) {
  const now = useTicker(100);
  const reading = readTimer(data, now);
  return (
    <div className="frame-timer">
      <div
        className="frame-timer-value"
        style={{ color: timerColor(data, reading), fontSize: `clamp(${80 * scale}px, 15cqw, ${200 * scale}px)` }}
      >
        {reading.clock ?? audienceTimerText(reading.seconds)}
      </div>
      {str(data.label) ? (
        <div className="frame-timer-label" style={{ fontSize: `${36 * scale}px` }}>
          {str(data.label)}
        </div>
      ) : null}
    </div>
  );
}

/** What a camera layer reads: a camera item's data, or a camera background's free value. */
interface CameraLook {
  deviceId?: unknown;
  objectFit?: unknown;
  opacity?: unknown;
  mirrored?: unknown;
  backdropColor?: unknown;
}

function CameraLayer({ data, stream }: { data: CameraLook; stream: MediaStream | undefined }) {
  const deviceId = str(data.deviceId);
  const phoneOrientation = useCameraOrientation(isPhoneCamera(deviceId) ? deviceId : null);
  const look = useCameraLook(deviceId || null);
  const fit = str(data.objectFit, 'cover');
  return (
    <div className="frame-full" style={{ background: str(data.backdropColor) || undefined }}>
      <CameraView
        stream={stream ?? null}
        orientation={phoneOrientation}
        look={look}
        mirrored={data.mirrored === true}
        objectFit={fit === 'contain' || fit === 'fill' || fit === 'blur' ? fit : 'cover'}
        style={{ opacity: num(data.opacity, 1) }}
      />
    </div>
  );
}

function CustomSlideLayer({
  data,
  runtime,
  entrances,
}: {
  data: CustomSlideData;
  runtime: FrameRuntime;
  entrances: boolean;
}) {
  return (
    <SlideView
      slide={data}
      scale={runtime.windowScale}
      appDataDir={runtime.appDataDir}
      theme={data.theme}
      entranceEnabled={entrances}
      thumbnailWidth={runtime.thumbnailWidth}
      pictureUse="monitor"
    />
  );
}

function SongLayer({
  data,
  frame,
  scale,
  zone,
}: {
  data: SongSlideData;
  frame: OutputFrame;
  scale: number;
  zone?: { fontSize: number | null; fontFamily: string | null };
}) {
  return (
    <SongPageView
      page={data}
      scale={scale}
      baseSize={num(frame.settings.font_size, 72)}
      baseFamily={str(frame.settings.verse_font_family, 'Georgia, serif')}
      sizeOverride={zone?.fontSize ?? null}
      familyOverride={zone?.fontFamily ?? null}
      color={frame.colors.verseText}
      showSectionLabel={frame.settings.show_song_section_labels === true}
    />
  );
}

function ItemLayer(props: {
  item: DisplayItem;
  frame: OutputFrame;
  runtime: FrameRuntime;
  preview: boolean;
  silent: boolean;
  animated: boolean;
  /** Inside a scene zone: the zone's own font, and no element entrances. */
  zone?: { fontSize: number | null; fontFamily: string | null };
}) {
  const { item, runtime } = props;
  const key = itemKey(item);
  useLayoutEffect(() => {
    // The first frame that shows this item: the measurements read this mark.
    const paint = runtime.onItemPainted;
    if (!paint) return;
    // And the commit that put it in the page, so the benchmark can tell the two apart.
    performance.mark('qv-item-commit', { detail: key });
    const handle = requestAnimationFrame(() => paint(key));
    return () => cancelAnimationFrame(handle);
  }, [key, runtime.onItemPainted]);
  switch (item.type) {
    case 'Verse':
      return <VerseLayer {...props} data={item.data} />;
    case 'Media':
      return <MediaLayer {...props} data={item.data} />;
    case 'Timer':
      return <TimerLayer data={item.data} scale={runtime.windowScale} />;
    case 'Camera':
      return <CameraLayer data={item.data} stream={runtime.cameraStreams?.get(str(item.data.deviceId))} />;
    case 'SceneComposition':
      return <SceneLayer {...props} data={item.data} />;
    case 'CustomSlide':
      return <CustomSlideLayer data={item.data} runtime={runtime} entrances={!props.zone} />;
    case 'Song':
      // The lyric overlay style draws on the lower third, not here; in a zone a song
      // without a style is a full page too.
      if (item.data.style === 'FullSlide' || (props.zone && !item.data.style)) {
        return <SongLayer data={item.data} frame={props.frame} scale={runtime.windowScale} zone={props.zone} />;
      }
      return props.zone ? <div className="frame-zone-lyrics" /> : null;
    default:
      return null;
  }
}

function SceneLayer({
  data,
  frame,
  runtime,
  preview,
  silent,
}: {
  data: SceneCompositionData;
  frame: OutputFrame;
  runtime: FrameRuntime;
  preview: boolean;
  silent: boolean;
  animated: boolean;
}) {
  const zones = data.zones;
  return (
    <>
      {zones.map((zone, index) => {
        const inner = isRecord(zone.item) ? zone.item : null;
        const h = num(zone.h, 1);
        return (
          <div
            key={str(zone.id, String(index))}
            className="frame-zone"
            style={{
              left: `${num(zone.x, 0) * 100}%`,
              top: `${num(zone.y, 0) * 100}%`,
              width: `${num(zone.w, 1) * 100}%`,
              height: `${h * 100}%`,
              zIndex: num(zone.z, 0),
              opacity: num(zone.opacity, 1),
            }}
          >
            {inner?.type === 'SceneComposition' ? (
              <div className="frame-center">Nested scene</div>
            ) : inner ? (
              <ItemLayer
                item={inner}
                frame={frame}
                runtime={{ ...runtime, windowScale: runtime.windowScale * (h || 1), onItemPainted: undefined }}
                preview={preview}
                silent={silent}
                animated={false}
                zone={{
                  fontSize: typeof zone.font_size === 'number' ? zone.font_size : null,
                  fontFamily: str(zone.font_family) || null,
                }}
              />
            ) : null}
          </div>
        );
      })}
    </>
  );
}

// ---- Overlays ----

function PropsLayer({ props, appDataDir }: { props: PropItem[]; appDataDir: string | null }) {
  const now = useTicker(1000);
  return (
    <div className="frame-layer" style={{ zIndex: 50 }}>
      {props
        .filter((prop) => prop.visible)
        .map((prop) => (
          <div
            key={prop.id}
            className="frame-prop"
            style={{
              left: `${num(prop.x, 0)}%`,
              top: `${num(prop.y, 0)}%`,
              width: `${num(prop.w, 10)}%`,
              height: `${num(prop.h, 10)}%`,
              opacity: num(prop.opacity, 1),
            }}
          >
            {prop.kind === 'image' && str(prop.path) ? (
              <img
                src={resolveAssetUrl(str(prop.path), appDataDir)}
                alt=""
                style={{ objectFit: 'contain' }}
                className="frame-full"
              />
            ) : prop.kind === 'clock' ? (
              <div className="frame-prop-clock" style={{ color: str(prop.color, '#ffffff') }}>
                {propClockText(str(prop.text, 'HH:mm:ss'), now)}
              </div>
            ) : null}
          </div>
        ))}
    </div>
  );
}

const TEST_SWATCHES = ['#ffffff', '#ffff00', '#00ffff', '#00ff00', '#ff00ff', '#ff0000', '#0000ff', '#000000'];

function TestPattern() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const resize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', resize);
    return () => window.removeEventListener('resize', resize);
  }, []);
  return (
    <div className="frame-layer frame-test-pattern" data-testid="test-pattern" style={{ zIndex: 70 }}>
      <div className="frame-swatches">
        {TEST_SWATCHES.map((color) => (
          <div key={color} className="frame-swatch" style={{ background: color }}>
            <span
              style={{
                color:
                  color === '#ffffff' || color === '#ffff00' || color === '#00ffff' || color === '#00ff00'
                    ? '#000'
                    : '#fff',
              }}
            >
              {color}
            </span>
          </div>
        ))}
      </div>
      <div className="frame-test-title">Monitor Test Pattern</div>
      <div className="frame-test-size">{`${size.width} × ${size.height}`}</div>
    </div>
  );
}

const VIDEO_EXTENSIONS = /\.(mp4|webm|mov|mkv|avi)$/i;

/** The corner logo: text, else a small looping video or a picture. */
function CornerLogo({ frame, appDataDir }: { frame: OutputFrame; appDataDir: string | null }) {
  const base = frame.baseSettings;
  const text = str(base.logo_text);
  const path = str(base.logo_path);
  const isVideo = !text && VIDEO_EXTENSIONS.test(path);
  const playable = usePlayableUrl(isVideo ? resolveAssetUrl(path, appDataDir) : '') ?? undefined;
  return (
    <div className="frame-corner-logo" style={{ zIndex: 60 }}>
      {text ? (
        <span style={{ color: str(base.logo_text_color, '#ffffff') }}>{text}</span>
      ) : isVideo ? (
        <video src={playable} autoPlay loop muted playsInline data-testid="corner-logo-video" />
      ) : (
        <img src={resolveAssetUrl(path, appDataDir)} alt="Logo" />
      )}
    </div>
  );
}

function BackgroundLogo({ frame, appDataDir }: { frame: OutputFrame; appDataDir: string | null }) {
  const base = frame.baseSettings;
  const text = str(base.background_logo_text);
  const path = str(base.background_logo_path);
  const fit = str(base.background_logo_fit, 'cover') as CSSProperties['objectFit'];
  const isVideo = !text && VIDEO_EXTENSIONS.test(path);
  // The web view's media player reads only the loopback media server, never the asset scheme.
  const playable = usePlayableUrl(isVideo ? resolveAssetUrl(path, appDataDir) : '') ?? undefined;
  return (
    <div className="frame-layer frame-background-logo" style={{ zIndex: 50 }}>
      {text ? (
        <div style={{ color: str(base.background_logo_text_color, '#ffffff') }} className="frame-background-logo-text">
          {text}
        </div>
      ) : isVideo ? (
        <video className="frame-full" src={playable} autoPlay loop muted playsInline style={{ objectFit: fit }} />
      ) : (
        <img
          className="frame-full"
          src={resolveAssetUrl(path, appDataDir)}
          alt="Background Logo"
          style={{ objectFit: fit }}
        />
      )}
    </div>
  );
}

/** The root's fill for the frame's item: colour, picture, or the theme's background.
 *  `picture` replaces the picture's address (a console monitor's small copy). */
export function backgroundStyle(frame: OutputFrame, appDataDir: string | null, picture?: string): CSSProperties {
  const settings = frame.settings;
  const item = frame.item;
  const candidates: unknown[] = [];
  if (item?.type === 'Verse') candidates.push(settings.bible_background);
  else if (item?.type === 'Media') candidates.push(settings.media_background);
  else if (item?.type === 'Song') candidates.push(item.data.background, settings.song_background);
  candidates.push(settings.background);
  const chosen = candidates.find((c) => isRecord(c) && typeof c.type === 'string' && c.type !== 'None') as
    Data | undefined;
  const custom: Data = isRecord(settings.custom_theme_colors) ? settings.custom_theme_colors : {};
  const themeFill = { background: str(custom.background, frame.colors.background) };
  if (!chosen) return themeFill;
  const value = isRecord(chosen.value) ? chosen.value : null;
  if (chosen.type === 'Color' && typeof chosen.value === 'string') return { background: chosen.value };
  if (chosen.type === 'Image' && value && str(value.path)) {
    const fit = str(value.objectFit);
    return {
      backgroundImage: `url("${picture || resolveAssetUrl(str(value.path), appDataDir)}")`,
      backgroundSize: fit === 'contain' ? 'contain' : fit === 'fill' ? '100% 100%' : 'cover',
      backgroundPosition: 'center',
      backgroundRepeat: 'no-repeat',
    };
  }
  if (chosen.type === 'Video') return {};
  return themeFill;
}

/** Whether the page is shown: a hidden window gets no animation frames, so its
 *  transitions would never finish and a new item would never enter. */
function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== 'hidden');
  useEffect(() => {
    const update = () => setVisible(document.visibilityState !== 'hidden');
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return visible;
}

/** Fits the staged verse while the window is idle, so taking it live finds its size ready. */
function usePrefitStaged(
  frame: OutputFrame,
  scale: number,
  root: RefObject<HTMLDivElement | null>,
  mode: 'output' | 'preview',
) {
  const staged = frame.staged?.type === 'Verse' ? frame.staged.data : null;
  const autoFit = frame.settings.scripture_auto_fit !== false;
  const text = str(staged?.text);
  const family = str(frame.settings.verse_font_family, 'Georgia, serif');
  const fontSize = num(frame.settings.font_size, 72);
  useEffect(() => {
    if (!staged || !autoFit || frame.blanked) return;
    // After the frames in flight (a take's first frame may follow its staging closely),
    // when the window is idle.
    const handle = setTimeout(() => {
      const element = root.current;
      if (!element) return;
      // The verse layer fills the frame: the root's layout size is the layer's.
      const width = element.offsetWidth;
      const height = element.offsetHeight;
      if (width > 0 && height > 0) lastLayer[mode] = { width, height };
      fitVerse({ text, fontFamily: family, fontSize, scale, layerWidth: width, layerHeight: height });
    }, 120);
    return () => clearTimeout(handle);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [Boolean(staged), text, family, fontSize, scale, autoFit, frame.blanked, mode]);
}

/** How an item leaves when another takes its place: at once. The transition plays on the
 *  entering item alone; a leaving item animated beside it kept the projector's first frame
 *  of a take waiting (about 200 ms against 20 under software rendering), while the new
 *  item must be in the first frame after the take whatever the transition. */
const LEAVE_AT_ONCE = { opacity: 0, transition: { duration: 0 } } as const;

export function OutputFrameView({ frame, runtime, mode = 'output', silent = false }: OutputFrameViewProps) {
  const t = useT();
  const visible = usePageVisible();
  const rootClass = `frame-root frame-${mode}`;
  const { item, backgrounds, colors } = frame;
  const hasVisualBackground = Boolean(backgrounds.video || backgrounds.camera || backgrounds.image);
  const rootStyle: CSSProperties = hasVisualBackground
    ? { color: colors.verseText }
    : { ...backgroundStyle(frame, runtime.appDataDir), color: colors.verseText };
  const video = backgrounds.video;
  const image = backgrounds.image;
  const backgroundVideo = usePlayableUrl(
    video && !frame.blanked ? resolveAssetUrl(str(video.path), runtime.appDataDir) : '',
  );
  const backgroundAudio = usePlayableUrl(
    backgrounds.audio && !frame.blanked ? resolveAssetUrl(str(backgrounds.audio.path), runtime.appDataDir) : '',
  );
  const backgroundPicture = usePictureFor(
    image && !frame.blanked ? resolveAssetUrl(str(image.path), runtime.appDataDir) : '',
    runtime.thumbnailWidth,
    'monitor',
  );
  const root = useRef<HTMLDivElement>(null);
  usePrefitStaged(frame, runtime.windowScale, root, mode);
  // The window's first picture (after hydration) is drawn at rest; only a later change
  // of item plays the transition.
  const firstKey = useRef<{ key: string; changed: boolean } | null>(null);
  const drawnKey = itemKey(frame.blanked ? null : frame.item);
  if (firstKey.current === null) firstKey.current = { key: drawnKey, changed: false };
  else if (firstKey.current.key !== drawnKey) firstKey.current.changed = true;
  const changed = firstKey.current.changed;
  // Each item that enters with a dissolve is watched for its frame rate (transitions.ts).
  const entering =
    changed && visible && mode !== 'preview' && item && !frame.blanked ? transitionOf(item, frame.settings) : null;
  const dissolveSeconds = entering?.kind === 'dissolve' ? entering.duration : 0;
  useEffect(() => {
    if (dissolveSeconds > 0) watchBlurFrames(dissolveSeconds);
  }, [drawnKey, dissolveSeconds]);
  // The waiting text stands only before the window's first picture: once an item or a
  // lower third has been drawn, a cleared output shows its background, never the
  // program's own words.
  const pictured = useRef(false);
  if (!frame.blanked && (frame.item || frame.lowerThird)) pictured.current = true;
  const waiting = !pictured.current;
  // Blanked: black only; no background media is loaded or plays.
  if (frame.blanked) return <div className={rootClass} data-testid="frame-blank" style={{ background: '#000000' }} />;
  const transition = item ? transitionOf(item, frame.settings) : null;
  // A hidden window gets no animation frames: there every item enters and leaves at once,
  // in the same tree, so showing the window later redraws nothing.
  // The console's monitors (preview mode) show a take at once: they share the web process
  // with the projector, and a transition drawn there would hold back the projector's frame.
  const animated = visible && changed && transition?.kind !== 'none' && mode !== 'preview';
  const motionSet = motionPreset(transition?.kind ?? 'fade');
  const key = itemKey(item);
  const base = frame.baseSettings;
  const preview = mode === 'preview';
  return (
    <div ref={root} className={rootClass} style={rootStyle} data-testid="frame-root">
      <div className="frame-layer" style={{ zIndex: 0, display: backgrounds.camera ? undefined : 'none' }}>
        {backgrounds.camera ? (
          <CameraLayer
            data={backgrounds.camera}
            stream={runtime.cameraStreams?.get(str(backgrounds.camera.deviceId))}
          />
        ) : null}
      </div>
      <video
        className="frame-layer frame-full"
        style={{
          zIndex: 0,
          display: video ? undefined : 'none',
          objectFit: str(video?.objectFit, 'cover') as CSSProperties['objectFit'],
          opacity: num(video?.opacity, 1),
        }}
        src={video ? (backgroundVideo ?? undefined) : undefined}
        autoPlay
        loop={video?.loopVideo !== false}
        muted={video?.muted !== false}
        playsInline
      />
      {image ? (
        <div
          className="frame-layer"
          style={{
            zIndex: 0,
            backgroundImage: `url("${backgroundPicture}")`,
            backgroundSize:
              str(image.objectFit) === 'contain' ? 'contain' : str(image.objectFit) === 'fill' ? '100% 100%' : 'cover',
            backgroundPosition: 'center',
            backgroundRepeat: 'no-repeat',
            opacity: num(image.opacity, 1),
          }}
        />
      ) : null}
      {backgrounds.audio && !silent && !(item?.type === 'Media' && item.data.media_type === 'Audio') ? (
        <audio
          src={backgroundAudio ?? undefined}
          autoPlay
          loop={backgrounds.audio.loopAudio !== false}
          ref={(element) => {
            if (element) element.volume = num(backgrounds.audio?.volume, 1);
          }}
        />
      ) : null}
      <div className="frame-layer" style={{ zIndex: 10 }}>
        {/* The incoming item enters in the same frame as the outgoing one starts to leave
            (it does not wait for the exit), so the first frame after a take holds it. */}
        <AnimatePresence initial={false}>
          {item ? (
            <motion.div
              key={key}
              className="frame-layer"
              initial={animated ? motionSet.initial : false}
              animate={motionSet.animate}
              exit={animated ? LEAVE_AT_ONCE : undefined}
              transition={{ duration: transition?.duration ?? 0.4 }}
            >
              <ItemBoundary label={key}>
                <ItemLayer
                  item={item}
                  frame={frame}
                  runtime={runtime}
                  preview={preview}
                  silent={silent}
                  animated={animated}
                />
              </ItemBoundary>
            </motion.div>
          ) : waiting ? (
            <motion.div
              key="waiting"
              className="frame-waiting"
              data-testid="waiting-text"
              style={{ color: colors.waitingText }}
              initial={visible ? { opacity: 0 } : false}
              animate={{ opacity: 1 }}
              exit={visible ? { opacity: 0 } : undefined}
              transition={{ duration: 0.4 }}
            >
              {t('output.waiting')}
            </motion.div>
          ) : null}
        </AnimatePresence>
      </div>
      <AudienceLowerThird
        lowerThird={frame.lowerThird}
        scale={runtime.windowScale}
        appDataDir={runtime.appDataDir}
        onCycleComplete={runtime.onLowerThirdCycleComplete}
      />
      {base.show_background_logo && (str(base.background_logo_path) || str(base.background_logo_text)) ? (
        <BackgroundLogo frame={frame} appDataDir={runtime.appDataDir} />
      ) : null}
      {frame.overlays.props && frame.propItems.length > 0 ? (
        <PropsLayer props={frame.propItems} appDataDir={runtime.appDataDir} />
      ) : null}
      {frame.overlays.logo && (str(base.logo_text) || str(base.logo_path)) ? (
        <CornerLogo frame={frame} appDataDir={runtime.appDataDir} />
      ) : null}
      {runtime.monitorTest ? <TestPattern /> : null}
    </div>
  );
}

export { clockText };
