// Whole back-end records for tests: each builder fills every member with a plain
// default, so a test names only the members it is about.
import type {
  AiPlannedSlide,
  CameraBackground,
  DisplayItem,
  JsonValue,
  MediaItem,
  NdiStatus,
  OutputConfig,
  OutputState,
  PresentationSnapshot,
  PropItem,
  RecordingStatus,
  Scene,
  Schedule,
  SceneZone,
  Song,
  StartupStatus,
  SystemInfo,
  Verse,
} from '../generated/contract';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { listingOf } from '../store/songCache';
import { normalizeSong } from '../songs/songFunctions';

export function outputConfig(members: Partial<OutputConfig> & Pick<OutputConfig, 'id'>): OutputConfig {
  return {
    kind: 'window',
    label: members.id,
    enabled: true,
    visible: false,
    source: { type: 'live' },
    program_bus: 'primary',
    geometry: { width: 1920, height: 1080 },
    presentation: null,
    overlays: { props: true, lower_third: true, logo: true },
    ...members,
  };
}

export function outputState(members: Partial<OutputState> & Pick<OutputState, 'id'>): OutputState {
  return { visible: false, rendering: false, fps: 0, ...members };
}

export function mediaItem(
  members: Partial<MediaItem> & Pick<MediaItem, 'id' | 'name' | 'path' | 'media_type'>,
): MediaItem {
  return {
    thumbnail_path: null,
    fit_mode: 'contain',
    tags: [],
    description: null,
    category: null,
    duration: null,
    width: null,
    height: null,
    content_hash: null,
    loop_playback: false,
    playback_rate: null,
    volume: null,
    ...members,
  };
}

export function cameraBackground(members: Partial<CameraBackground> = {}): CameraBackground {
  return { deviceId: 'camera-1', opacity: null, objectFit: 'cover', mirrored: false, ...members };
}

/** The verse an item carries; fails the test when the item is missing or not a verse. */
export function verseOf(item: DisplayItem | null | undefined): Verse {
  if (item?.type !== 'Verse') throw new Error(`expected a verse, got ${item ? item.type : 'nothing'}`);
  return item.data;
}

export function verse(members: Partial<Verse> = {}): Verse {
  return { book: 'John', chapter: 3, verse: 16, text: '', version: 'KJV', ...members };
}

export function plannedSlide(kind: string, members: Partial<AiPlannedSlide> = {}): AiPlannedSlide {
  return {
    kind,
    title: '',
    body: '',
    bullets: [],
    scriptureReferences: [],
    quote: '',
    attribution: '',
    speakerNotes: '',
    emphasis: [],
    scriptures: [],
    ...members,
  };
}

export function sceneZone(members: Partial<SceneZone> & Pick<SceneZone, 'id' | 'item'>): SceneZone {
  return {
    source: null,
    target_id: null,
    x: null,
    y: null,
    w: null,
    h: null,
    fit: 'contain',
    opacity: null,
    z: 0,
    muted: null,
    label: null,
    font_size: null,
    font_family: null,
    ...members,
  };
}

export function scene(members: Partial<Scene> & Pick<Scene, 'id' | 'name'>): Scene {
  return {
    settings: DEFAULT_SETTINGS,
    props: [],
    lower_third_data: null,
    lower_third_template: null,
    camera: null,
    layout: null,
    created_at: 0,
    ...members,
  };
}

export function presentationSnapshot(members: Partial<PresentationSnapshot> = {}): PresentationSnapshot {
  return {
    live: null,
    staged: null,
    settings: DEFAULT_SETTINGS,
    lower_third: null,
    props: [],
    revision: 0,
    ...members,
  };
}

export function schedule(members: Partial<Schedule> = {}): Schedule {
  return { id: 'default', name: 'Sunday Service', items: [], ...members };
}

export function startupStatus(members: Partial<StartupStatus> = {}): StartupStatus {
  return { db_ok: true, db_path: '/data/quorvane_data.db', issues: [], ...members };
}

export function propItem(members: Partial<PropItem> & Pick<PropItem, 'id'>): PropItem {
  return {
    kind: 'image',
    path: null,
    text: null,
    color: null,
    x: null,
    y: null,
    w: null,
    h: null,
    opacity: null,
    visible: true,
    ...members,
  };
}

/** A stored record as the JSON the core hands back for it: the contract types stored
 *  documents as plain JSON, and TypeScript cannot see that an interface is one. */
export function storedJson(record: object): JsonValue {
  return record as JsonValue;
}

export function song(members: Partial<Song> = {}): Song {
  return {
    id: 's1',
    title: 'Song',
    author: null,
    copyright: null,
    ccli: null,
    key: null,
    sections: [],
    arrangement: [],
    arrangement_steps: null,
    schema_version: null,
    style: null,
    font: null,
    font_size: null,
    font_weight: null,
    color: null,
    background: null,
    lt_template_id: null,
    ...members,
  };
}

/** A recording status: idle unless `overrides` say otherwise. */
export function recordingStatus(overrides: Partial<RecordingStatus> = {}): RecordingStatus {
  return {
    active: false,
    width: 0,
    height: 0,
    fps: 0,
    framesWritten: 0,
    bytesWritten: 0,
    startedMs: 0,
    error: null,
    audioAttached: false,
    ...overrides,
  };
}

/** What system_info answers on a computer where everything works, unless `overrides` say otherwise. */
export function systemInfo(overrides: Partial<SystemInfo> = {}): SystemInfo {
  return {
    cpu_model: 'Example CPU @ 3.00GHz',
    physical_cores: 4,
    total_ram_mb: 16_000,
    total_disk_mb: 500_000,
    ffmpeg_available: true,
    h264_encoder: 'libx264',
    windows_graphics_capture_supported: true,
    windows_graphics_capture_reason: 'Native window capture is available (X11 Composite, Damage and MIT-SHM).',
    ...overrides,
  };
}

/** What ndi_status answers in a build without NDI, unless `overrides` say otherwise. */
export function ndiStatus(overrides: Partial<NdiStatus> = {}): NdiStatus {
  return {
    supported: false,
    reason: 'NDI output is not available in this build of Quorvane.',
    compiled: false,
    runtimePresent: false,
    runtimePath: null,
    ...overrides,
  };
}

/** The store's My songs as a window holds them after fetching each whole: the list
 *  records and the cache. */
export function mySongs(songs: Song[]): { songs: ReturnType<typeof listingOf>[]; songCache: Map<string, Song> } {
  return {
    songs: songs.map(listingOf),
    songCache: new Map(songs.map((whole) => [whole.id, normalizeSong(whole)])),
  };
}
