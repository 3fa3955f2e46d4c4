// Key order and value kind of every shared record, as the core writes them. Each
// table is checked at compile time against its type in records.ts (every key of the
// type appears, no other key does), and at test time against the golden files that
// the core's tests also read, so the two sides cannot drift apart.
import type {
  AudioBackground,
  CameraBackground,
  CustomSlideData,
  CustomSlideZone,
  ImageBackground,
  LiveItemUpdatePayload,
  LowerThirdFreeText,
  LowerThirdLyrics,
  LowerThirdNameplate,
  LyricSection,
  MediaItem,
  OutputBusItemPayload,
  OutputState,
  PropItem,
  SceneCompositionData,
  SceneZone,
  SlideElement,
  Song,
  SongArrangementStep,
  SongSlideData,
  TimerData,
  Verse,
  VideoBackground,
} from './records';

export type EnumName = 'DisplayItem' | 'BackgroundSetting' | 'LowerThirdData';

export type FieldKind =
  | 'string'
  | 'bool'
  | 'int'
  | 'f64'
  /** 32-bit float: shortest 32-bit digits in text, exact widening in the value form. */
  | 'f32'
  /** A free JSON value, written with the keys of every object sorted. */
  | 'free'
  | 'mediaType'
  | 'sceneZoneSource'
  | { record: RecordName }
  | { list: FieldKind }
  | { optional: FieldKind; omitWhenNone?: true }
  | { enumOf: EnumName };

type FieldList<T> = readonly (readonly [keyof T & string, FieldKind])[];

// Accepts a field table only when it names every key of T; the error names the missing keys.
function fields<T>() {
  return <const L extends FieldList<T>>(
    list: L & ([Exclude<keyof T, L[number][0]>] extends [never] ? unknown : { missingKeys: Exclude<keyof T, L[number][0]> }),
  ): FieldList<T> => list;
}

const opt = (kind: FieldKind): FieldKind => ({ optional: kind });
const omit = (kind: FieldKind): FieldKind => ({ optional: kind, omitWhenNone: true });
const list = (kind: FieldKind): FieldKind => ({ list: kind });
const rec = (record: RecordName): FieldKind => ({ record });
const displayItem: FieldKind = { enumOf: 'DisplayItem' };
const background: FieldKind = { enumOf: 'BackgroundSetting' };

export const RECORDS = {
  Verse: fields<Verse>()([
    ['book', 'string'], ['chapter', 'int'], ['verse', 'int'], ['verse_end', omit('int')],
    ['text', 'string'], ['version', 'string'], ['split_index', omit('int')],
    ['total_splits', omit('int')], ['score', omit('f32')],
  ]),
  CameraBackground: fields<CameraBackground>()([
    ['deviceId', 'string'], ['opacity', 'f32'], ['objectFit', 'string'], ['mirrored', 'bool'],
    ['transition', omit('string')], ['transitionDuration', omit('f64')],
  ]),
  MediaItem: fields<MediaItem>()([
    ['id', 'string'], ['name', 'string'], ['path', 'string'], ['media_type', 'mediaType'],
    ['thumbnail_path', opt('string')], ['fit_mode', 'string'], ['tags', list('string')],
    ['description', opt('string')], ['category', opt('string')], ['duration', opt('f64')],
    ['width', opt('int')], ['height', opt('int')], ['content_hash', opt('string')],
    ['loop_playback', 'bool'], ['playback_rate', 'f64'], ['volume', 'f64'],
  ]),
  CustomSlideZone: fields<CustomSlideZone>()([
    ['text', 'string'], ['font_size', 'f64'], ['font_family', 'string'], ['color', 'string'],
    ['bold', 'bool'], ['italic', 'bool'], ['align', 'string'],
  ]),
  SlideElement: fields<SlideElement>()([
    ['id', 'string'], ['kind', 'string'], ['x', 'f64'], ['y', 'f64'], ['w', 'f64'], ['h', 'f64'],
    ['z_index', 'int'], ['rotation', opt('f64')], ['flipX', opt('bool')], ['flipY', opt('bool')],
    ['entrance', 'free'], ['content', 'free'], ['font_size', opt('f64')],
    ['font_family', opt('string')], ['color', opt('string')], ['align', opt('string')],
    ['v_align', opt('string')], ['bold', opt('bool')], ['italic', opt('bool')],
    ['opacity', opt('f64')], ['locked', opt('bool')], ['shadow', opt('bool')],
    ['shadow_color', opt('string')], ['groupId', opt('string')], ['loop', opt('bool')],
    ['muted', opt('bool')], ['role', opt('string')], ['autoSize', opt('string')],
    ['shape', opt('string')], ['fillColor', opt('string')], ['strokeColor', opt('string')],
    ['strokeWidth', opt('f64')], ['borderRadius', opt('f64')], ['objectFit', opt('string')],
    ['objectPosition', opt('string')], ['filter', opt('string')], ['filterValue', opt('f64')],
    ['border', 'free'], ['name', opt('string')], ['hidden', opt('bool')],
  ]),
  CustomSlideData: fields<CustomSlideData>()([
    ['presentation_id', 'string'], ['presentation_name', 'string'], ['slide_index', 'int'],
    ['slide_count', 'int'], ['background', 'free'], ['backgroundColor', opt('string')],
    ['backgroundImage', opt('string')], ['backgroundVideo', opt('string')],
    ['backgroundVideoLoop', opt('bool')], ['backgroundVideoMuted', opt('bool')],
    ['header_enabled', opt('bool')], ['header_height_pct', opt('f64')],
    ['header', opt(rec('CustomSlideZone'))], ['body', opt(rec('CustomSlideZone'))],
    ['elements', list(rec('SlideElement'))], ['theme', 'free'], ['notes', opt('string')],
    ['section', opt('string')], ['transition', 'free'],
  ]),
  TimerData: fields<TimerData>()([
    ['timer_type', 'string'], ['duration_secs', opt('int')], ['label', opt('string')],
    ['started_at', opt('int')],
  ]),
  SongSlideData: fields<SongSlideData>()([
    ['song_id', 'string'], ['title', 'string'], ['author', opt('string')],
    ['section_label', 'string'], ['section_id', opt('string')], ['lines', list('string')],
    ['slide_index', 'int'], ['total_slides', 'int'], ['line_start', opt('int')],
    ['style', opt('string')], ['font', opt('string')], ['font_size', opt('f64')],
    ['font_weight', opt('string')], ['color', opt('string')], ['background', opt(background)],
    ['lt_template_id', opt('string')],
  ]),
  SceneZone: fields<SceneZone>()([
    ['id', 'string'], ['item', displayItem], ['source', opt('sceneZoneSource')],
    ['target_id', opt('string')], ['x', 'f64'], ['y', 'f64'], ['w', 'f64'], ['h', 'f64'],
    ['fit', 'string'], ['opacity', 'f32'], ['z', 'int'], ['muted', opt('bool')],
    ['label', opt('string')], ['font_size', opt('f64')], ['font_family', opt('string')],
  ]),
  SceneCompositionData: fields<SceneCompositionData>()([
    ['scene_id', 'string'], ['name', 'string'], ['zones', list(rec('SceneZone'))],
  ]),
  ImageBackground: fields<ImageBackground>()([
    ['path', 'string'], ['objectFit', 'string'], ['opacity', 'f32'],
  ]),
  VideoBackground: fields<VideoBackground>()([
    ['path', 'string'], ['loopVideo', 'bool'], ['muted', 'bool'], ['objectFit', 'string'],
    ['opacity', 'f32'], ['playbackRate', 'f32'],
  ]),
  AudioBackground: fields<AudioBackground>()([
    ['path', 'string'], ['loopAudio', 'bool'], ['volume', 'f32'],
  ]),
  LowerThirdNameplate: fields<LowerThirdNameplate>()([['name', 'string'], ['title', opt('string')]]),
  LowerThirdLyrics: fields<LowerThirdLyrics>()([
    ['line1', 'string'], ['line2', opt('string')], ['section_label', opt('string')],
  ]),
  LowerThirdFreeText: fields<LowerThirdFreeText>()([['text', 'string']]),
  PropItem: fields<PropItem>()([
    ['id', 'string'], ['kind', 'string'], ['path', opt('string')], ['text', opt('string')],
    ['color', opt('string')], ['x', 'f64'], ['y', 'f64'], ['w', 'f64'], ['h', 'f64'],
    ['opacity', 'f64'], ['visible', 'bool'],
  ]),
  LyricSection: fields<LyricSection>()([['id', opt('string')], ['label', 'string'], ['lines', list('string')]]),
  SongArrangementStep: fields<SongArrangementStep>()([['section_id', 'string']]),
  Song: fields<Song>()([
    ['id', 'string'], ['title', 'string'], ['author', opt('string')], ['copyright', opt('string')],
    ['ccli', opt('string')], ['key', opt('string')], ['sections', list(rec('LyricSection'))],
    ['arrangement', list('string')], ['arrangement_steps', opt(list(rec('SongArrangementStep')))],
    ['schema_version', opt('int')], ['style', opt('string')], ['font', opt('string')],
    ['font_size', opt('f64')], ['font_weight', opt('string')], ['color', opt('string')],
    ['background', opt(background)], ['lt_template_id', opt('string')],
  ]),
  OutputState: fields<OutputState>()([
    ['id', 'string'], ['visible', 'bool'], ['rendering', 'bool'], ['fps', 'int'], ['error', omit('string')],
  ]),
  LiveItemUpdatePayload: fields<LiveItemUpdatePayload>()([
    ['detected_item', opt(displayItem)], ['revision', omit('int')],
  ]),
  OutputBusItemPayload: fields<OutputBusItemPayload>()([
    ['busId', 'string'], ['item', opt(displayItem)], ['revision', 'int'],
  ]),
} as const;

export type RecordName =
  | 'Verse' | 'CameraBackground' | 'MediaItem' | 'CustomSlideZone' | 'SlideElement'
  | 'CustomSlideData' | 'TimerData' | 'SongSlideData' | 'SceneZone' | 'SceneCompositionData'
  | 'ImageBackground' | 'VideoBackground' | 'AudioBackground' | 'LowerThirdNameplate'
  | 'LowerThirdLyrics' | 'LowerThirdFreeText' | 'PropItem' | 'LyricSection'
  | 'SongArrangementStep' | 'Song' | 'OutputState' | 'LiveItemUpdatePayload' | 'OutputBusItemPayload';

export interface EnumSchema {
  tagKey: string;
  contentKey: string;
  /** Variants in declaration order; null marks a variant without content. */
  variants: Readonly<Record<string, FieldKind | null>>;
}

export const ENUMS: Readonly<Record<EnumName, EnumSchema>> = {
  DisplayItem: {
    tagKey: 'type',
    contentKey: 'data',
    variants: {
      Verse: rec('Verse'),
      Media: rec('MediaItem'),
      Camera: rec('CameraBackground'),
      CustomSlide: rec('CustomSlideData'),
      Timer: rec('TimerData'),
      Song: rec('SongSlideData'),
      SceneComposition: rec('SceneCompositionData'),
    },
  },
  BackgroundSetting: {
    tagKey: 'type',
    contentKey: 'value',
    variants: {
      None: null,
      Color: 'string',
      Image: rec('ImageBackground'),
      Video: rec('VideoBackground'),
      Camera: rec('CameraBackground'),
      Audio: rec('AudioBackground'),
    },
  },
  LowerThirdData: {
    tagKey: 'kind',
    contentKey: 'data',
    variants: {
      Nameplate: rec('LowerThirdNameplate'),
      Lyrics: rec('LowerThirdLyrics'),
      FreeText: rec('LowerThirdFreeText'),
    },
  },
};

export const SCENE_ZONE_SOURCE_KINDS = ['item', 'verse', 'camera', 'timer', 'song', 'media', 'slide'] as const;
export const MEDIA_TYPES = ['Image', 'Video', 'Audio'] as const;
