import { describe, expect, it } from 'vitest';
import type { PropItem } from '../store/backend';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { callsOf, deferred, fail, installFakeBackend } from '../test/fakeBackend';
import { changeProp, newClockProp, newImageProp, propImagePath, propTitle, removeProp } from '../live/dock/propEdits';
import { chooseImageProp, updateProps } from './propActions';

const logo = newImageProp('logo', 'logo.png');
const clock = newClockProp('clock');

describe('update props', () => {
  it('writes the store at once and sends the whole list', async () => {
    const answer = deferred<null>();
    installFakeBackend({ set_props: () => answer.promise });
    seedConsoleStore({ propItems: [logo] });
    const done = updateProps([logo, clock]);
    expect(consoleStore.getState().propItems).toEqual([logo, clock]);
    answer.resolve(null);
    expect(await done).toBe(true);
    expect(callsOf('set_props').map((call) => call.args)).toEqual([{ props: [logo, clock] }]);
  });

  it('a refused list puts the previous one back and says why', async () => {
    installFakeBackend({ set_props: fail('The image "/tmp/x.png" lies outside the application data folder.') });
    seedConsoleStore({ propItems: [logo] });
    expect(await updateProps([logo, newImageProp('x', '/tmp/x.png')])).toBe(false);
    expect(consoleStore.getState().propItems).toEqual([logo]);
    expect(consoleStore.getState().backendError).toBe(
      'Failed to update props: The image "/tmp/x.png" lies outside the application data folder.',
    );
  });

  it('a refused edit does not undo a later edit that already replaced its list', async () => {
    const first = deferred<null>();
    let calls = 0;
    installFakeBackend({ set_props: () => (++calls === 1 ? first.promise : null) });
    seedConsoleStore({ propItems: [] });
    const failing = updateProps([logo]);
    await updateProps([clock]);
    first.reject(new Error('busy'));
    await failing;
    expect(consoleStore.getState().propItems).toEqual([clock]);
  });
});

describe('choosing an image', () => {
  it.each([
    { name: 'inside the media folder', chosen: '/data/media/logos/church.png', path: 'logos/church.png' },
    { name: 'elsewhere keeps the full path', chosen: '/home/op/church.png', path: '/home/op/church.png' },
    { name: 'a sibling folder that only starts alike', chosen: '/data/media2/a.png', path: '/data/media2/a.png' },
    { name: 'the first of a list', chosen: ['/data/media/a.png', '/data/media/b.png'], path: 'a.png' },
  ])('$name', async ({ chosen, path }) => {
    installFakeBackend({ 'plugin:dialog|open': chosen });
    seedConsoleStore({ appDataDir: '/data' });
    const prop = await chooseImageProp();
    expect(prop).toMatchObject({ kind: 'image', path, x: 2, y: 2, w: 20, h: 15, opacity: 1, visible: true });
    const filters = (callsOf('plugin:dialog|open')[0]?.args as { filters: unknown }).filters;
    expect(filters).toEqual([{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'] }]);
  });

  it('cancelling the dialog adds nothing', async () => {
    installFakeBackend({ 'plugin:dialog|open': null });
    expect(await chooseImageProp()).toBeNull();
  });

  it.each([
    {
      dir: 'C:\\Users\\op\\AppData\\Quorvane',
      chosen: 'C:\\Users\\op\\AppData\\Quorvane\\media\\a.png',
      path: 'a.png',
    },
    { dir: 'C:\\Users\\op\\AppData\\Quorvane', chosen: 'D:\\pics\\a.png', path: 'D:\\pics\\a.png' },
    { dir: '/data', chosen: '/data/media', path: '/data/media' },
    { dir: null, chosen: '/data/media/a.png', path: '/data/media/a.png' },
  ])('stores $chosen under $dir as $path', ({ dir, chosen, path }) => {
    expect(propImagePath(chosen, dir)).toBe(path);
  });
});

describe('prop edits', () => {
  it.each<{ prop: PropItem; title: string | null }>([
    { prop: clock, title: 'HH:mm:ss' },
    { prop: { ...clock, text: 'h:mm a' }, title: 'h:mm a' },
    { prop: { ...clock, text: '' }, title: 'HH:mm:ss' },
    { prop: newImageProp('a', 'logos/church.png'), title: 'church.png' },
    { prop: newImageProp('a', 'C:\\pics\\church.png'), title: 'church.png' },
    { prop: { ...logo, path: null }, title: null },
  ])('a row titled $title', ({ prop, title }) => {
    expect(propTitle(prop)).toBe(title);
  });

  it('a change touches only its prop and keeps the others in order', () => {
    const list = [logo, clock];
    expect(changeProp(list, 'clock', { x: 79, y: 83 })).toEqual([logo, { ...clock, x: 79, y: 83 }]);
    expect(removeProp(list, 'logo')).toEqual([clock]);
    expect(list).toEqual([logo, clock]);
  });
});
