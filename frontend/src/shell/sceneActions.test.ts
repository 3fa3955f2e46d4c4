import { beforeEach, describe, expect, it } from 'vitest';
import type { AppliedScene, Scene } from '../generated/contract';
import type { DisplayItem } from '../store/backend';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { callsOf, fail, installFakeBackend } from '../test/fakeBackend';
import { cameraBackground, scene, sceneZone, verse } from '../test/records';
import { addSceneToPlan, applyScene, captureScene, deleteScene, saveScene } from './sceneActions';

const zone = sceneZone({ id: 'z1', item: { type: 'Verse', data: verse() }, source: { type: 'verse' } });
const camera: DisplayItem = { type: 'Camera', data: cameraBackground({ deviceId: 'cam-1' }) };
const lowerThird = { kind: 'FreeText', data: { text: 'Welcome' } } as unknown as Scene['lower_third_data'];
const applied = (members: Partial<AppliedScene>): AppliedScene => {
  const stored: Partial<Scene> = scene({ id: 's1', name: 'Morning' });
  delete stored.created_at;
  return { ...(stored as AppliedScene), ...members };
};
const state = () => consoleStore.getState();

beforeEach(() => installFakeBackend());

describe('save and delete', () => {
  it('the stored record replaces its namesake in place or joins the end', async () => {
    seedConsoleStore({ scenes: [scene({ id: 'a', name: 'A' }), scene({ id: 'b', name: 'B' })] });
    installFakeBackend({ save_scene: (args: { scene: Scene }) => ({ ...args.scene, name: args.scene.name.trim() }) });
    expect(await saveScene(scene({ id: 'a', name: ' A2 ' }))).toBe(true);
    expect(await saveScene(scene({ id: 'c', name: 'C' }))).toBe(true);
    expect(state().scenes.map((known) => `${known.id}:${known.name}`)).toEqual(['a:A2', 'b:B', 'c:C']);
    expect(state().toast).toBe('Scene "C" saved');
  });

  it('a failed save changes no scene and says why', async () => {
    seedConsoleStore({ scenes: [scene({ id: 'a', name: 'A' })] });
    installFakeBackend({ save_scene: fail('Scene name is required.') });
    expect(await saveScene(scene({ id: 'a', name: '   ' }))).toBe(false);
    expect(state().scenes[0].name).toBe('A');
    expect(state().backendError).toBe('Save scene failed: Scene name is required.');
  });

  it('a failed delete puts the scene back in its place', async () => {
    const list = ['a', 'b', 'c'].map((id) => scene({ id, name: id }));
    seedConsoleStore({ scenes: list });
    installFakeBackend({ delete_scene: fail('database is locked') });
    const pending = deleteScene('b');
    expect(state().scenes.map((known) => known.id)).toEqual(['a', 'c']);
    expect(await pending).toBe(false);
    expect(state().scenes.map((known) => known.id)).toEqual(['a', 'b', 'c']);
    expect(state().backendError).toBe('Delete scene failed: database is locked');
    installFakeBackend({ delete_scene: null });
    expect(await deleteScene('b')).toBe(true);
    expect(state().scenes.map((known) => known.id)).toEqual(['a', 'c']);
  });
});

describe('apply', () => {
  const live: DisplayItem = { type: 'Verse', data: verse({ verse: 1 }) };
  it.each<[string, Partial<AppliedScene>, DisplayItem | null]>([
    [
      'zones go live as the composition',
      { layout: { zones: [zone] }, camera },
      { type: 'SceneComposition', data: { scene_id: 's1', name: 'Morning', zones: [zone] } },
    ],
    ['without zones the camera goes live', { layout: { zones: [] }, camera }, camera],
    ['with neither the program stays', {}, live],
  ])('%s', async (_, members, expected) => {
    seedConsoleStore({ liveItem: live, propItems: [{ id: 'old' } as never], ltVisible: true });
    installFakeBackend({ apply_scene: applied(members) });
    expect(await applyScene('s1')).toBe(true);
    expect(state().liveItem).toEqual(expected);
    expect(state().propItems).toEqual([]);
    expect(state().ltVisible).toBe(false);
    expect(state().currentLowerThird).toBeNull();
    expect(state().toast).toBe('Scene "Morning" applied');
  });

  it('a scene lower third shows, in the current template when the scene has none', async () => {
    installFakeBackend({
      apply_scene: applied({ lower_third_data: lowerThird, settings: { ...DEFAULT_SETTINGS, font_size: 90 } }),
    });
    await applyScene('s1');
    expect(state().ltVisible).toBe(true);
    expect(state().currentLowerThird).toEqual({ data: lowerThird, template: state().ltTemplate });
    expect(state().settings.font_size).toBe(90);
  });

  it('a failed apply leaves the store and says why', async () => {
    seedConsoleStore({ liveItem: live });
    installFakeBackend({ apply_scene: fail("Scene 'x' not found") });
    expect(await applyScene('x')).toBe(false);
    expect(state().liveItem).toEqual(live);
    expect(state().backendError).toBe("Apply scene failed: Scene 'x' not found");
  });
});

describe('capture', () => {
  it.each<[string, DisplayItem | null, DisplayItem | null]>([
    ['a live camera is captured with the scene', camera, camera],
    ['any other live item is not', { type: 'Verse', data: verse() }, null],
    ['nothing live', null, null],
  ])('%s', async (_, live, sent) => {
    seedConsoleStore({ liveItem: live, scenes: [scene({ id: 'a', name: 'A' })] });
    installFakeBackend({ capture_scene: (args: { name: string }) => scene({ id: 'new', name: args.name }) });
    expect(await captureScene('Scene 2')).toBe(true);
    expect(callsOf('capture_scene')[0].args).toEqual({ name: 'Scene 2', camera: sent });
    expect(state().scenes.map((known) => known.id)).toEqual(['a', 'new']);
    expect(state().toast).toBe('Captured scene "Scene 2"');
  });

  it('a failed capture says why', async () => {
    installFakeBackend({ capture_scene: fail('Scene name is required.') });
    expect(await captureScene(' ')).toBe(false);
    expect(state().backendError).toBe('Capture scene failed: Scene name is required.');
  });
});

describe('add to plan', () => {
  const stored = scene({ id: 's1', name: 'Morning', layout: { zones: [zone] } });
  const composition = { type: 'SceneComposition', data: { scene_id: 's1', name: 'Morning', zones: [zone] } };

  it('with one service the composition joins the plan with its scene id and the plan is saved', async () => {
    seedConsoleStore({ services: [{ id: 'default', name: 'Sunday', item_count: 0, updated_at: 0 }] });
    installFakeBackend({ save_service: null });
    expect(await addSceneToPlan(stored)).toBe(true);
    const entry = state().scheduleEntries[0];
    expect(entry).toMatchObject({ item: composition, scene_id: 's1' });
    expect(callsOf('save_service')[0].args).toEqual({ schedule: { id: 'default', name: 'Sunday', items: [entry] } });
    expect(state().toast).toBe('Added to plan');
  });

  it('a scene without a layout adds an empty composition; a failed save says why', async () => {
    installFakeBackend({ save_service: fail('disk full') });
    expect(await addSceneToPlan(scene({ id: 's2', name: 'Bare' }))).toBe(false);
    expect(state().scheduleEntries[0].item).toEqual({
      type: 'SceneComposition',
      data: { scene_id: 's2', name: 'Bare', zones: [] },
    });
    expect(callsOf('save_service')[0].args).toMatchObject({ schedule: { name: 'Service' } });
    expect(state().backendError).toBe('Save service failed: disk full');
  });

  it('with several services the chooser opens and nothing is saved yet', async () => {
    const service = (id: string) => ({ id, name: id, item_count: 0, updated_at: 0 });
    seedConsoleStore({ services: [service('a'), service('b')] });
    await addSceneToPlan(stored);
    expect(state()).toMatchObject({
      addToServiceOpen: true,
      pendingScheduleItem: composition,
      pendingScheduleSceneId: 's1',
    });
    expect(state().scheduleEntries).toEqual([]);
    expect(callsOf('save_service')).toHaveLength(0);
  });

  it('a plan that failed to load is not saved over', async () => {
    consoleStore.getState().setListLoad('schedule', 'boom');
    installFakeBackend({ save_service: null });
    expect(await addSceneToPlan(stored)).toBe(false);
    expect(callsOf('save_service')).toHaveLength(0);
    expect(state().backendError).toMatch(/^Save service failed: The service plan did not load/);
  });
});
