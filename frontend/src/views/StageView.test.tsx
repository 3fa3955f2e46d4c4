import { describe, expect, it } from 'vitest';
import type { DisplayItem, PresentationSettings } from '../store/backend';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { cameraBackground, outputConfig, sceneZone, verse } from '../test/records';
import { stageDetail, stagePalette } from './StageView';

describe('stage view', () => {
  it('uses the fixed palette until settings ask for the theme, then the stage config theme', () => {
    expect(stagePalette(null, null).page).toBe('#020617');
    const themed: PresentationSettings = { ...DEFAULT_SETTINGS, stage_uses_theme: true };
    const light = stagePalette(
      themed,
      outputConfig({ id: 'stage', window_label: 'stage', presentation: { theme: 'light' } }),
    );
    expect(light.page).toBe('#f8fafc');
    expect(light.accent).toBe('#b45309');
  });

  it('lists a scene by zone label and item title', () => {
    const scene: DisplayItem = {
      type: 'SceneComposition',
      data: {
        scene_id: 's',
        name: 'Scene',
        zones: [sceneZone({ id: 'z', label: 'Left', item: { type: 'Verse', data: verse() } })],
      },
    };
    expect(stageDetail(scene, new Date(), 'Live Camera Feed')).toBe('Left: John 3:16');
    expect(stageDetail({ type: 'Camera', data: cameraBackground() }, new Date(), 'Live Camera Feed')).toBe(
      'Live Camera Feed',
    );
  });
});
