// The shared records as the core writes them: display items with their payloads,
// backgrounds, lower thirds, props, media items, songs and the display event payloads.
// These types describe the written form; the core's readers accept more (aliases,
// array forms, short forms) but never write it. recordSchemas.ts holds the key order
// of each record, checked against these types and against the golden files.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface Verse {
  book: string;
  chapter: number;
  verse: number;
  verse_end?: number;
  text: string;
  version: string;
  split_index?: number;
  total_splits?: number;
  /** Written as null only when the core held a value that is not finite. */
  score?: number | null;
}

export interface CameraBackground {
  deviceId: string;
  opacity: number | null;
  objectFit: string;
  mirrored: boolean;
  transition?: string;
  transitionDuration?: number | null;
}

export type MediaType = 'Image' | 'Video' | 'Audio';

export interface MediaItem {
  id: string;
  name: string;
  path: string;
  media_type: MediaType;
  thumbnail_path: string | null;
  fit_mode: string;
  tags: string[];
  description: string | null;
  category: string | null;
  duration: number | null;
  width: number | null;
  height: number | null;
  content_hash: string | null;
  loop_playback: boolean;
  playback_rate: number | null;
  volume: number | null;
}

export interface CustomSlideZone {
  text: string;
  font_size: number | null;
  font_family: string;
  color: string;
  bold: boolean;
  italic: boolean;
  align: string;
}

export interface SlideElement {
  id: string;
  kind: string;
  x: number | null;
  y: number | null;
  w: number | null;
  h: number | null;
  z_index: number;
  rotation: number | null;
  flipX: boolean | null;
  flipY: boolean | null;
  entrance: JsonValue;
  content: JsonValue;
  font_size: number | null;
  font_family: string | null;
  color: string | null;
  align: string | null;
  v_align: string | null;
  bold: boolean | null;
  italic: boolean | null;
  opacity: number | null;
  locked: boolean | null;
  shadow: boolean | null;
  shadow_color: string | null;
  groupId: string | null;
  loop: boolean | null;
  muted: boolean | null;
  role: string | null;
  autoSize: string | null;
  shape: string | null;
  fillColor: string | null;
  strokeColor: string | null;
  strokeWidth: number | null;
  borderRadius: number | null;
  objectFit: string | null;
  objectPosition: string | null;
  filter: string | null;
  filterValue: number | null;
  border: JsonValue;
  name: string | null;
  hidden: boolean | null;
}

export interface CustomSlideData {
  presentation_id: string;
  presentation_name: string;
  slide_index: number;
  slide_count: number;
  background: JsonValue;
  backgroundColor: string | null;
  backgroundImage: string | null;
  backgroundVideo: string | null;
  backgroundVideoLoop: boolean | null;
  backgroundVideoMuted: boolean | null;
  header_enabled: boolean | null;
  header_height_pct: number | null;
  header: CustomSlideZone | null;
  body: CustomSlideZone | null;
  elements: SlideElement[];
  theme: JsonValue;
  notes: string | null;
  section: string | null;
  transition: JsonValue;
}

export interface TimerData {
  timer_type: string;
  duration_secs: number | null;
  label: string | null;
  /** Unix time in milliseconds; null while the timer is staged or stopped. */
  started_at: number | null;
}

export interface SongSlideData {
  song_id: string;
  title: string;
  author: string | null;
  section_label: string;
  section_id: string | null;
  lines: string[];
  slide_index: number;
  total_slides: number;
  line_start: number | null;
  style: string | null;
  font: string | null;
  font_size: number | null;
  font_weight: string | null;
  color: string | null;
  background: BackgroundSetting | null;
  lt_template_id: string | null;
}

export type SceneZoneSourceKind = 'item' | 'verse' | 'camera' | 'timer' | 'song' | 'media' | 'slide';

export interface SceneZoneSource {
  type: SceneZoneSourceKind;
}

export interface SceneZone {
  id: string;
  item: DisplayItem;
  source: SceneZoneSource | null;
  target_id: string | null;
  x: number | null;
  y: number | null;
  w: number | null;
  h: number | null;
  fit: string;
  opacity: number | null;
  z: number;
  muted: boolean | null;
  label: string | null;
  font_size: number | null;
  font_family: string | null;
}

export interface SceneCompositionData {
  scene_id: string;
  name: string;
  zones: SceneZone[];
}

export type DisplayItem =
  | { type: 'Verse'; data: Verse }
  | { type: 'Media'; data: MediaItem }
  | { type: 'Camera'; data: CameraBackground }
  | { type: 'CustomSlide'; data: CustomSlideData }
  | { type: 'Timer'; data: TimerData }
  | { type: 'Song'; data: SongSlideData }
  | { type: 'SceneComposition'; data: SceneCompositionData };

export type DisplayItemType = DisplayItem['type'];

export interface ImageBackground {
  path: string;
  objectFit: string;
  opacity: number | null;
}

export interface VideoBackground {
  path: string;
  loopVideo: boolean;
  muted: boolean;
  objectFit: string;
  opacity: number | null;
  playbackRate: number | null;
}

export interface AudioBackground {
  path: string;
  loopAudio: boolean;
  volume: number | null;
}

export type BackgroundSetting =
  | { type: 'None' }
  | { type: 'Color'; value: string }
  | { type: 'Image'; value: ImageBackground }
  | { type: 'Video'; value: VideoBackground }
  | { type: 'Camera'; value: CameraBackground }
  | { type: 'Audio'; value: AudioBackground };

export interface LowerThirdNameplate {
  name: string;
  title: string | null;
}

export interface LowerThirdLyrics {
  line1: string;
  line2: string | null;
  section_label: string | null;
}

export interface LowerThirdFreeText {
  text: string;
}

export type LowerThirdData =
  | { kind: 'Nameplate'; data: LowerThirdNameplate }
  | { kind: 'Lyrics'; data: LowerThirdLyrics }
  | { kind: 'FreeText'; data: LowerThirdFreeText };

export interface PropItem {
  id: string;
  kind: string;
  path: string | null;
  text: string | null;
  color: string | null;
  x: number | null;
  y: number | null;
  w: number | null;
  h: number | null;
  opacity: number | null;
  visible: boolean;
}

export interface LyricSection {
  id: string | null;
  label: string;
  lines: string[];
}

export interface SongArrangementStep {
  section_id: string;
}

export interface Song {
  id: string;
  title: string;
  author: string | null;
  copyright: string | null;
  ccli: string | null;
  key: string | null;
  sections: LyricSection[];
  arrangement: string[];
  arrangement_steps: SongArrangementStep[] | null;
  schema_version: number | null;
  style: string | null;
  font: string | null;
  font_size: number | null;
  font_weight: string | null;
  color: string | null;
  background: BackgroundSetting | null;
  lt_template_id: string | null;
}

export interface OutputState {
  id: string;
  visible: boolean;
  rendering: boolean;
  fps: number;
  error?: string;
}

/** Payload of "live-item-update". */
export interface LiveItemUpdatePayload {
  detected_item: DisplayItem | null;
  revision?: number;
}

/** Payload of "output-bus-item-staged" and "output-bus-live-item-update". */
export interface OutputBusItemPayload {
  busId: string;
  item: DisplayItem | null;
  revision: number;
}
