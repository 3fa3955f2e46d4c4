// The output frame: what an audience window draws, composed from the bus's live
// and staged items, the settings, the lower third, the props, the window's
// output configuration and the scenes. Pure, so the same frame draws in every
// window and in the console's preview.
import type { DisplayItem, LowerThird, OutputConfig, PresentationSettings, PropItem, Scene } from '../../store/backend';
import type { OutputSource } from '../../generated/contract';
import { paletteOf, type Palette } from '../../ui/theme/palettes';
import { isRecord } from '../../lib/records';

type Data = Record<string, unknown>;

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
  source: OutputSource;
  config: FrameConfig | null;
  backgrounds: FrameBackgrounds;
  referenceOutputHeight: number;
}

/** What the frame reads of a window's output configuration (a preview passes only some of it). */
export type FrameConfig = Partial<Pick<OutputConfig, 'source' | 'presentation' | 'overlays'>>;

export interface FrameInputs {
  live: DisplayItem | null;
  staged: DisplayItem | null;
  settings: PresentationSettings;
  lowerThird: LowerThird | null;
  props: PropItem[];
  config: FrameConfig | null;
  scenes: Scene[];
}

/** The item a window's source names, before blanking. */
export function resolveOutputSource(
  source: OutputSource,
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
      return source.item ?? null;
    default:
      return live;
  }
}

const usable = (background: unknown): background is Background =>
  isRecord(background) && typeof background.type === 'string' && background.type !== 'None';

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
  const value = isRecord(background?.value) ? background.value : null;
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
  const presentation = config?.presentation ?? null;
  const effective: PresentationSettings = { ...settings };
  if (presentation) {
    if (typeof presentation.theme === 'string') effective.theme = presentation.theme;
    if (typeof presentation.reference_output_height === 'number')
      effective.reference_output_height = presentation.reference_output_height;
    if (presentation.background !== undefined && presentation.background !== null)
      effective.background = presentation.background;
    if (typeof presentation.blanked === 'boolean') effective.is_blanked = presentation.blanked;
  }
  const overlayFlags = config?.overlays ?? null;
  const overlays = {
    props: overlayFlags ? overlayFlags.props !== false : true,
    lower_third: overlayFlags ? overlayFlags.lower_third !== false : true,
    logo: overlayFlags ? overlayFlags.logo !== false : true,
  };
  const source: OutputSource = config?.source ?? { type: 'live' };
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
