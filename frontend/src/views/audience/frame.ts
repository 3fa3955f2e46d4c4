// The output frame: what an audience window draws, composed from the bus's live
// and staged items, the settings, the lower third, the props, the window's
// output configuration and the scenes. Pure, so the same frame draws in every
// window and in the console's preview.
import type { DisplayItem, LowerThird, PresentationSettings, PropItem, Scene } from '../../store/backend';
import { paletteOf, type Palette } from '../../ui/theme/palettes';

type Data = Record<string, unknown>;
const isObject = (value: unknown): value is Data => value !== null && typeof value === 'object';

export interface Background {
  type: string;
  value?: unknown;
}

export interface FrameBackgrounds {
  video: Data | null;
  image: Data | null;
  audio: Data | null;
  camera: Data | null;
}

export interface OutputFrame {
  item: DisplayItem | null;
  staged: DisplayItem | null;
  settings: PresentationSettings;
  baseSettings: PresentationSettings;
  colors: Palette;
  overlays: { props: boolean; lower_third: boolean; logo: boolean };
  blanked: boolean;
  lowerThird: LowerThird | null;
  rawLowerThird: LowerThird | null;
  propItems: PropItem[];
  source: Data;
  config: Data | null;
  backgrounds: FrameBackgrounds;
  referenceOutputHeight: number;
}

export interface FrameInputs {
  live: DisplayItem | null;
  staged: DisplayItem | null;
  settings: PresentationSettings;
  lowerThird: LowerThird | null;
  props: PropItem[];
  config: Data | null;
  scenes: Scene[];
}

/** The item a window's source names, before blanking. */
export function resolveOutputSource(
  source: Data,
  live: DisplayItem | null,
  staged: DisplayItem | null,
  scenes: Scene[],
): DisplayItem | null {
  switch (source.type) {
    case 'blank':
      return null;
    case 'staged':
      return staged ?? live;
    case 'scene': {
      const scene = scenes.find((known) => known.id === source.scene_id);
      if (!scene) return null;
      const zones = scene.layout?.zones ?? [];
      if (zones.length > 0) {
        return { type: 'SceneComposition', data: { scene_id: scene.id, name: scene.name, zones } };
      }
      // A scene without zones shows its camera item.
      return scene.camera ?? null;
    }
    case 'item':
      return isObject(source.item) ? (source.item as unknown as DisplayItem) : null;
    default:
      return live;
  }
}

const usable = (background: unknown): background is Background =>
  isObject(background) && typeof background.type === 'string' && background.type !== 'None';

/** The background setting that applies to an item: its kind's own, else the general one. */
export function applicableBackground(item: DisplayItem | null, settings: PresentationSettings): Background | null {
  const candidates: unknown[] = [];
  if (item?.type === 'Verse') candidates.push(settings.bible_background);
  else if (item?.type === 'Media') candidates.push(settings.media_background);
  else if (item?.type === 'Song') candidates.push(item.data.background, settings.song_background);
  candidates.push(settings.background);
  return (candidates.find(usable) as Background | undefined) ?? null;
}

function frameBackgrounds(item: DisplayItem | null, settings: PresentationSettings): FrameBackgrounds {
  const background = applicableBackground(item, settings);
  const value = isObject(background?.value) ? background.value : null;
  const withPath = (type: string) =>
    background?.type === type && value && typeof value.path === 'string' && value.path ? value : null;
  return {
    video: withPath('Video'),
    image: withPath('Image'),
    audio: withPath('Audio'),
    camera:
      item && background?.type === 'Camera' && value && typeof value.deviceId === 'string' && value.deviceId
        ? value
        : null,
  };
}

export function composeOutputFrame(inputs: FrameInputs): OutputFrame {
  const { settings, config } = inputs;
  const presentation = isObject(config?.presentation) ? config.presentation : null;
  const effective: PresentationSettings = { ...settings };
  if (presentation) {
    if (typeof presentation.theme === 'string') effective.theme = presentation.theme;
    if (typeof presentation.reference_output_height === 'number')
      effective.reference_output_height = presentation.reference_output_height;
    if (presentation.background !== undefined && presentation.background !== null)
      effective.background = presentation.background as PresentationSettings['background'];
    if (typeof presentation.blanked === 'boolean') effective.is_blanked = presentation.blanked;
  }
  const overlayFlags = isObject(config?.overlays) ? config.overlays : null;
  const overlays = {
    props: overlayFlags ? overlayFlags.props !== false : true,
    lower_third: overlayFlags ? overlayFlags.lower_third !== false : true,
    logo: overlayFlags ? overlayFlags.logo !== false : true,
  };
  const source = isObject(config?.source) ? config.source : { type: 'live' };
  const resolved = resolveOutputSource(source, inputs.live, inputs.staged, inputs.scenes);
  const blanked = Boolean(effective.is_blanked);
  const item = blanked ? null : resolved;
  return {
    item,
    staged: inputs.staged,
    settings: effective,
    baseSettings: settings,
    colors: paletteOf(effective.theme),
    overlays,
    blanked,
    lowerThird: overlays.lower_third ? inputs.lowerThird : null,
    rawLowerThird: inputs.lowerThird,
    propItems: overlays.props ? inputs.props : [],
    source,
    config,
    backgrounds: frameBackgrounds(item, effective),
    referenceOutputHeight:
      typeof effective.reference_output_height === 'number' && effective.reference_output_height > 0
        ? effective.reference_output_height
        : 1080,
  };
}
