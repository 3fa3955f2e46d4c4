// A snapshot for the companion page's tests: nothing live, a viewer without
// permissions, control free; each test changes what it is about.
import type { RemoteSnapshot } from '../generated/contract';

export const NO_PERMISSIONS = { scripture: false, song: false, camera: false, lower_third: false, presentation: false };

export function snapshotFixture(revision: number, extra: Partial<RemoteSnapshot> = {}): RemoteSnapshot {
  return {
    active_bible_version: 'KJV',
    active_service: null,
    background_logo: false,
    bible_versions: ['KJV'],
    blackout: false,
    capture_active: false,
    connected: true,
    controller_state: { kind: 'viewing' },
    live_item: null,
    lower_third: null,
    lt_templates: [],
    output_visible: true,
    overflow_camera_ids: [],
    permissions: NO_PERMISSIONS,
    protocol_version: 1,
    revision,
    role: 'viewer',
    schedule_entries: [],
    songs: [],
    staged_item: null,
    ...extra,
  };
}
