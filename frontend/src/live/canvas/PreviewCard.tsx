// One display item inside the console at a reduced scale, drawn the way the audience
// windows draw it, with the media transport for a video or audio item. In local mode
// (`isLocalPreview`) the transport plays the card's own muted video; otherwise it
// drives the media the projector plays.
import { motion } from 'motion/react';
import { useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { DisplayItem, MediaItem, PresentationSettings, Verse } from '../../store/backend';
import type { CameraBackground, SongSlideData, TimerData } from '../../generated/contract';
import { useConsoleShallow, useConsoleStore } from '../../store/consoleStore';
import { CameraView } from '../camera/CameraView';
import { isPhoneCamera, type CameraFit } from '../../lib/cameraModel';
import { useCameraLook, useCameraOrientation, useLocalCamera } from '../camera/hooks';
import { itemKey, itemLabel } from '../../store/items';
import { resolveAssetUrl } from '../../store/paths';
import { useT } from '../../ui/i18n/LocaleProvider';
import { settingsPalette, type Palette } from '../../ui/theme/palettes';
import { composeOutputFrame } from '../../views/audience/frame';
import { backgroundStyle } from '../../views/audience/OutputFrameView';
import { usePlayableUrl } from '../../views/audience/playableUrl';
import { SlideBox } from '../../views/audience/SlideView';
import { usePictureFor } from '../../slides/smallPictures';
import { fitCardVerse } from './cardFit';
import { transportLayout } from './mediaTransport';
import { TransportBar } from './TransportBar';
import { useMediaTransport, type Transport } from './useMediaTransport';
import './canvas.css';

export interface PreviewCardProps {
  item: DisplayItem | null;
  /** Shown when there is no item. */
  empty: string;
  /** Local mode: the transport drives the card's own video, not the projector's. */
  isLocalPreview?: boolean;
  className?: string;
}

const str = (value: unknown, fallback = ''): string => (typeof value === 'string' && value ? value : fallback);
const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** The box's height over the reference output height, kept current as the box resizes;
 *  0.25 until the box is first measured. */
export function useBoxScale(box: RefObject<HTMLElement | null>, referenceHeight: number): number {
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => setHeight(element.getBoundingClientRect().height);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [box]);
  return height && height > 0 ? height / referenceHeight : 0.25;
}

/** A countdown's length as two-digit minutes and seconds: 300 reads "05:00". */
export function countdownText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

/** The card's reference line: book chapter:verse, with "-end" when the range runs on. */
export function cardReference(verse: Pick<Verse, 'book' | 'chapter' | 'verse' | 'verse_end'>): string {
  const end = typeof verse.verse_end === 'number' && verse.verse_end > verse.verse ? `-${verse.verse_end}` : '';
  return `${verse.book} ${verse.chapter}:${verse.verse}${end}`;
}

function VerseBody({
  data,
  settings,
  palette,
  scale,
  box,
}: {
  data: Verse;
  settings: PresentationSettings;
  palette: Palette;
  scale: number;
  box: RefObject<HTMLDivElement | null>;
}) {
  const family = str(settings.verse_font_family, 'Georgia, serif');
  const fontSize = num(settings.font_size, 72);
  const autoFit = settings.scripture_auto_fit !== false;
  const [fitted, setFitted] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (!autoFit || scale <= 0 || !element) {
      setFitted(null);
      return;
    }
    const rect = element.getBoundingClientRect();
    setFitted(
      fitCardVerse({
        text: data.text,
        fontFamily: family,
        fontSize,
        scale,
        boxWidth: rect.width,
        boxHeight: rect.height,
      }),
    );
  }, [data, scale, autoFit, fontSize, family, box]);
  const referenceColor = str(settings.reference_color, palette.referenceText);
  const referenceSize = num(settings.reference_font_size, 36) * scale;
  const reference = (
    <div
      className="pc-reference"
      style={{
        color: referenceColor,
        fontSize: `${referenceSize}pt`,
        fontFamily: str(settings.reference_font_family, 'Arial, sans-serif'),
      }}
    >
      {cardReference(data)}
      {data.version ? <span className="pc-version">{` (${data.version})`}</span> : null}
    </div>
  );
  const top = settings.reference_position === 'top';
  return (
    <div className="pc-verse" style={{ padding: 64 * scale, gap: 32 * scale }}>
      {top ? reference : null}
      <p
        className="pc-verse-text"
        data-testid="card-verse-text"
        style={{ color: palette.verseText, fontFamily: family, fontSize: `${fitted ?? fontSize * scale}pt` }}
      >
        {data.text}
      </p>
      {top ? null : reference}
    </div>
  );
}

function TimerBody({ data }: { data: TimerData }) {
  return (
    <div className="pc-center pc-timer">
      <span className="pc-timer-mark" aria-hidden="true">
        ⏱
      </span>
      <span className="pc-timer-type">{data.timer_type}</span>
      {data.label ? <span className="pc-timer-label">{data.label}</span> : null}
      {data.timer_type === 'countdown' && typeof data.duration_secs === 'number' ? (
        <span className="pc-timer-value">{countdownText(data.duration_secs)}</span>
      ) : null}
    </div>
  );
}

function SongBody({ data, settings, scale }: { data: SongSlideData; settings: PresentationSettings; scale: number }) {
  return (
    <div className="pc-center pc-song" style={{ fontSize: `${num(settings.font_size, 72) * scale * 0.6}pt` }}>
      {settings.show_song_section_labels ? <div className="pc-song-label">{data.section_label}</div> : null}
      {data.lines.map((line, index) => (
        <div key={index}>{line}</div>
      ))}
    </div>
  );
}

function CameraBody({ data }: { data: CameraBackground & { backdropColor?: unknown } }) {
  const t = useT();
  const id = data.deviceId;
  const phone = isPhoneCamera(id);
  const phoneStream = useConsoleStore(
    (state) => (phone ? state.phoneCameras.find((camera) => camera.deviceId === id)?.stream : undefined) ?? null,
  );
  const orientation = useCameraOrientation(phone ? id : null);
  const look = useCameraLook(id);
  // Native and NDI sources are not opened from the console; `useLocalCamera` holds nothing for them.
  const local = useLocalCamera(phone ? null : id, `previewcard:${id}`);
  const stream = phone ? phoneStream : local.stream;
  const fit = (str(data.objectFit, 'cover') as CameraFit) ?? 'cover';
  return (
    <div className="pc-full" style={{ background: str(data.backdropColor) || undefined }}>
      <CameraView
        className="pc-full"
        stream={stream}
        orientation={phone ? orientation : null}
        mirrored={Boolean(data.mirrored)}
        objectFit={fit}
        look={look}
        style={{ opacity: num(data.opacity, 1) }}
      />
      {phone && !stream ? <div className="pc-center pc-camera">{t('canvas.connecting')}</div> : null}
    </div>
  );
}

const FIT: Record<string, CSSProperties['objectFit']> = { cover: 'cover', fill: 'fill' };

function MediaBody({
  data,
  local,
  appDataDir,
  transport,
  width,
}: {
  data: MediaItem;
  local: boolean;
  appDataDir: string | null;
  transport: Transport;
  width: number;
}) {
  const url = resolveAssetUrl(data.path, appDataDir);
  const fit = FIT[data.fit_mode] ?? 'contain';
  const playable = usePlayableUrl(data.media_type === 'Image' ? '' : url) ?? undefined;
  // The card draws a copy its width, never the full picture.
  const picture = usePictureFor(data.media_type === 'Image' ? url : '', width, 'monitor');
  if (data.media_type === 'Image') return <img className="pc-full" src={picture} alt="" style={{ objectFit: fit }} />;
  if (data.media_type === 'Audio') {
    return (
      <div className="pc-center pc-audio">
        <span className="pc-audio-mark" aria-hidden="true">
          ♪
        </span>
        <audio controls src={playable} autoPlay={local} loop={data.loop_playback !== false} />
      </div>
    );
  }
  return (
    <video
      ref={transport.attach}
      className="pc-full"
      data-testid="card-video"
      src={playable}
      muted
      playsInline
      loop={data.loop_playback !== false}
      preload={local ? 'auto' : 'metadata'}
      style={{ objectFit: fit }}
    />
  );
}

function ItemBody(props: {
  item: DisplayItem;
  settings: PresentationSettings;
  palette: Palette;
  scale: number;
  box: RefObject<HTMLDivElement | null>;
  local: boolean;
  appDataDir: string | null;
  transport: Transport;
  width: number;
}) {
  const { item } = props;
  switch (item.type) {
    case 'Verse':
      return <VerseBody data={item.data} {...props} />;
    case 'Timer':
      return <TimerBody data={item.data} />;
    case 'Song':
      return <SongBody data={item.data} settings={props.settings} scale={props.scale} />;
    case 'Camera':
      return <CameraBody data={item.data} />;
    case 'Media':
      return (
        <MediaBody
          data={item.data}
          local={props.local}
          appDataDir={props.appDataDir}
          transport={props.transport}
          width={props.width}
        />
      );
    case 'CustomSlide':
      // The slide renderer in the card's 16:9 box; a card passes no theme.
      return (
        <div className="pc-full" data-testid="card-slide">
          <SlideBox
            slide={item.data}
            referenceHeight={props.settings.reference_output_height ?? 1080}
            appDataDir={props.appDataDir}
            pictureUse="monitor"
          />
        </div>
      );
    default:
      return <div className="pc-center pc-label">{itemLabel(item)}</div>;
  }
}

export function PreviewCard({ item, empty, isLocalPreview = false, className }: PreviewCardProps) {
  const { settings, appDataDir } = useConsoleShallow((state) => ({
    settings: state.settings,
    appDataDir: state.appDataDir,
  }));
  const box = useRef<HTMLDivElement>(null);
  const referenceHeight =
    num(settings.reference_output_height, 0) > 0 ? num(settings.reference_output_height, 0) : 1080;
  const scale = useBoxScale(box, referenceHeight);
  const width = (scale * referenceHeight * 16) / 9;
  const palette = useMemo(() => settingsPalette(settings), [settings]);
  const transport = useMediaTransport(item, isLocalPreview);
  // The background as the audience renderer picks it for this item (never blanked here).
  const frame = useMemo(
    () =>
      composeOutputFrame({
        live: item,
        staged: null,
        settings: { ...settings, is_blanked: false },
        lowerThird: null,
        props: [],
        config: null,
        scenes: [],
      }),
    [item, settings],
  );
  const backgroundVideo = frame.backgrounds.video;
  const backgroundPicture = usePictureFor(
    frame.backgrounds.image ? resolveAssetUrl(str(frame.backgrounds.image.path), appDataDir) : '',
    width,
    'monitor',
  );
  const backgroundUrl = usePlayableUrl(backgroundVideo ? resolveAssetUrl(str(backgroundVideo.path), appDataDir) : '');
  const layout = transportLayout(item, isLocalPreview);
  const media = item?.type === 'Media' ? item.data : null;
  const caption = media && !(media.media_type === 'Video' && isLocalPreview) ? media.name : '';
  return (
    <div
      ref={box}
      className={`pc-card${className ? ` ${className}` : ''}`}
      data-testid="preview-card"
      style={{ ...backgroundStyle(frame, appDataDir, backgroundPicture), color: palette.verseText }}
    >
      {backgroundVideo ? (
        <video
          className="pc-full pc-background-video"
          src={backgroundUrl ?? undefined}
          autoPlay
          muted={backgroundVideo.muted !== false}
          loop={backgroundVideo.loopVideo !== false}
          playsInline
          style={{ opacity: num(backgroundVideo.opacity, 1) }}
        />
      ) : null}
      {item ? (
        <motion.div
          key={itemKey(item)}
          className="pc-layer"
          initial={{ opacity: 0, scale: 0.98 }}
          animate={{ opacity: 1, scale: 1 }}
          transition={{ duration: 0.2 }}
        >
          <ItemBody
            item={item}
            settings={settings}
            palette={palette}
            scale={scale}
            box={box}
            local={isLocalPreview}
            appDataDir={appDataDir}
            transport={transport}
            width={width}
          />
        </motion.div>
      ) : (
        <div className="pc-center pc-empty">{empty}</div>
      )}
      {caption ? <div className="pc-caption">{caption}</div> : null}
      {layout === 'full' ? <TransportBar transport={transport} compact={false} name={media?.name} /> : null}
      {layout === 'compact' ? <TransportBar transport={transport} compact /> : null}
    </div>
  );
}
