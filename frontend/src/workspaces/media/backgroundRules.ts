// The background editor's rules: each variant's defaults, and a change merged into
// the current value (or into the variant's defaults when the value is another one).
import type { BackgroundSetting } from '../../generated/contract';

export type BackgroundType = BackgroundSetting['type'];
type Valued = Exclude<BackgroundSetting, { type: 'None' }>;
type ValueOf<T extends Valued['type']> = Extract<Valued, { type: T }>['value'];

export function backgroundDefault(type: BackgroundType): BackgroundSetting {
  switch (type) {
    case 'None':
      return { type: 'None' };
    case 'Color':
      return { type: 'Color', value: '#000000' };
    case 'Image':
      return { type: 'Image', value: { path: '', objectFit: 'cover', opacity: 1 } };
    case 'Video':
      return {
        type: 'Video',
        value: { path: '', loopVideo: true, muted: true, objectFit: 'cover', opacity: 1, playbackRate: 1 },
      };
    case 'Camera':
      return { type: 'Camera', value: { deviceId: '', opacity: 1, objectFit: 'cover', mirrored: false } };
    case 'Audio':
      return { type: 'Audio', value: { path: '', loopAudio: true, volume: 1 } };
  }
}

/** Choosing a variant keeps the value when it is that variant already. */
export function chooseBackground(
  current: BackgroundSetting | null | undefined,
  type: BackgroundType,
): BackgroundSetting {
  return current?.type === type ? current : backgroundDefault(type);
}

/** The whole new value: `patch` merged into the current value of `type`, or into its defaults. */
export function patchBackground<T extends 'Image' | 'Video' | 'Camera' | 'Audio'>(
  current: BackgroundSetting | null | undefined,
  type: T,
  patch: Partial<ValueOf<T>>,
): BackgroundSetting {
  const base = chooseBackground(current, type);
  // Never taken: `type` names a variant whose value is an object.
  if (base.type === 'None' || base.type === 'Color') return base;
  return { type, value: { ...base.value, ...patch } } as BackgroundSetting;
}

/** The part of a path after its last "/" or "\". */
export const fileNameOf = (path: string): string => path.split(/[\\/]/).pop() ?? path;
