import { describe, expect, it } from 'vitest';
import type { DisplayItem } from '../../store/backend';
import { sceneZone, verse } from '../../test/records';
import { frameCameraIds } from './ProgramSurfacePreview';

const camera = (deviceId: string): DisplayItem =>
  ({ type: 'Camera', data: { deviceId, opacity: null, objectFit: 'cover', mirrored: false } }) as DisplayItem;

describe('program surface cameras', () => {
  it.each([
    ['a verse over a camera background', { type: 'Verse', data: verse() }, { deviceId: 'bg-cam' }, ['bg-cam']],
    ['a camera item', camera('pulpit'), null, ['pulpit']],
    [
      'a scene with camera zones',
      {
        type: 'SceneComposition',
        data: {
          scene_id: 's',
          name: 'Two up',
          zones: [
            sceneZone({ id: 'a', item: camera('wide') }),
            sceneZone({ id: 'b', item: { type: 'Verse', data: verse() } }),
            sceneZone({ id: 'c', item: camera('phone-camera-1') }),
          ],
        },
      },
      null,
      ['wide', 'phone-camera-1'],
    ],
    ['nothing on air', null, null, []],
  ])('%s', (_name, item, background, ids) => {
    expect(frameCameraIds(item as DisplayItem | null, background)).toEqual(ids);
  });
});
