// What the scenes panel says about a scene: its summary chips, whether applying it
// needs the operator's confirmation and which consequences that dialog lists.
import type { PresentationSettings, Scene } from '../../generated/contract';

export type SettingsChip =
  { kind: 'theme'; theme: string } | { kind: 'background'; type: string } | { kind: 'settings' };

export interface SceneSummary {
  settingsChips: SettingsChip[];
  props: number;
  hasLowerThird: boolean;
  hasCamera: boolean;
  zones: number;
  settingsDiffer: boolean;
}

/** Compared as JSON text, the way the scene was stored. */
export const settingsDiffer = (a: PresentationSettings, b: PresentationSettings): boolean =>
  JSON.stringify(a) !== JSON.stringify(b);

export function summarizeScene(scene: Scene, current: PresentationSettings): SceneSummary {
  const differ = settingsDiffer(scene.settings, current);
  const chips: SettingsChip[] = [];
  const theme = scene.settings.theme;
  if (theme && theme !== current.theme) chips.push({ kind: 'theme', theme });
  const background = scene.settings.background?.type;
  if (background && background !== 'None') chips.push({ kind: 'background', type: background });
  if (differ && chips.length === 0) chips.push({ kind: 'settings' });
  return {
    settingsChips: chips,
    props: scene.props.length,
    hasLowerThird: scene.lower_third_data != null,
    hasCamera: scene.camera != null,
    zones: scene.layout?.zones.length ?? 0,
    settingsDiffer: differ,
  };
}

/** The name a capture stores: the trimmed field, or "Scene n+1" when it is empty. */
export function captureName(field: string, sceneCount: number): string {
  return field.trim() || `Scene ${sceneCount + 1}`;
}

export interface ConsoleOnAir {
  settings: PresentationSettings;
  propsOnAir: number;
  lowerThirdVisible: boolean;
}

/** Applying asks first whenever it would change more than the program's look. */
export function applyNeedsConfirmation(scene: Scene, onAir: ConsoleOnAir): boolean {
  const summary = summarizeScene(scene, onAir.settings);
  return (
    summary.props > 0 ||
    summary.hasLowerThird ||
    summary.hasCamera ||
    summary.zones > 0 ||
    summary.settingsDiffer ||
    onAir.propsOnAir > 0 ||
    onAir.lowerThirdVisible
  );
}

export type ApplyLine =
  | { kind: 'props'; count: number }
  | { kind: 'hidesLowerThird' }
  | { kind: 'camera' }
  | { kind: 'sceneLowerThird' }
  | { kind: 'zones'; count: number }
  | { kind: 'settings' }
  | { kind: 'blackout' };

/** The consequences the apply dialog lists, in order. */
export function applyLines(scene: Scene, onAir: ConsoleOnAir): ApplyLine[] {
  const summary = summarizeScene(scene, onAir.settings);
  const lines: ApplyLine[] = [];
  if (onAir.propsOnAir > 0) lines.push({ kind: 'props', count: onAir.propsOnAir });
  if (onAir.lowerThirdVisible) lines.push({ kind: 'hidesLowerThird' });
  if (summary.hasCamera) lines.push({ kind: 'camera' });
  if (summary.hasLowerThird) lines.push({ kind: 'sceneLowerThird' });
  if (summary.zones > 0) lines.push({ kind: 'zones', count: summary.zones });
  if (summary.settingsDiffer) lines.push({ kind: 'settings' });
  if (scene.settings.is_blanked) lines.push({ kind: 'blackout' });
  return lines;
}
