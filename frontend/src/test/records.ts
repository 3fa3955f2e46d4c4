// Whole back-end records for tests: each builder fills every member with a plain
// default, so a test names only the members it is about.
import type { MediaItem, OutputConfig, OutputState } from '../generated/contract';

export function outputConfig(members: Partial<OutputConfig> & Pick<OutputConfig, 'id'>): OutputConfig {
  return {
    kind: 'window',
    label: members.id,
    enabled: true,
    visible: false,
    source: { type: 'live' },
    program_bus: 'main',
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
