import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { forgetMediaBase, toPlayableUrl, usePlayableUrl } from './playableUrl';
import { assetUrl } from '../../store/paths';

const BASE = 'http://127.0.0.1:40123/0123abcd/';

const warnings = () =>
  callsOf('plugin:event|emit')
    .filter((call) => call.args.event === 'operator-warning')
    .map((call) => (call.args.payload as { message: string }).message);

describe('toPlayableUrl', () => {
  it.each([
    [
      'an asset address moves to the server',
      assetUrl('/data/media/a b.mp4'),
      BASE,
      `${BASE}%2Fdata%2Fmedia%2Fa%20b.mp4`,
    ],
    ['the encoded path is kept as it was', 'asset://localhost/%2Fx%2F%3F%23.webm', BASE, `${BASE}%2Fx%2F%3F%23.webm`],
    ['without a server the asset address stays', assetUrl('/a.mp4'), null, assetUrl('/a.mp4')],
    ['another scheme stays', 'blob:app://localhost/1', BASE, 'blob:app://localhost/1'],
    ['an http address stays', 'http://127.0.0.1:1/x.mp4', BASE, 'http://127.0.0.1:1/x.mp4'],
    ['empty stays empty', '', BASE, ''],
  ])('%s', (_name, url, base, expected) => {
    expect(toPlayableUrl(url, base)).toBe(expected);
  });
});

describe('usePlayableUrl', () => {
  afterEach(() => {
    forgetMediaBase();
    vi.restoreAllMocks();
  });

  it('plays an asset from the media server, asking the shell once per window', async () => {
    installFakeBackend({ 'plugin:media|base_url': BASE });
    const first = renderHook(() => usePlayableUrl(assetUrl('/data/media/clip.webm')));
    expect(first.result.current).toBeNull();
    await waitFor(() => expect(first.result.current).toBe(`${BASE}%2Fdata%2Fmedia%2Fclip.webm`));
    const second = renderHook(() => usePlayableUrl(assetUrl('/data/media/song.mp3')));
    expect(second.result.current).toBe(`${BASE}%2Fdata%2Fmedia%2Fsong.mp3`);
    expect(callsOf('plugin:media|base_url')).toHaveLength(1);
  });

  it('never reads the file itself', async () => {
    installFakeBackend({ 'plugin:media|base_url': BASE });
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    const hook = renderHook(() => usePlayableUrl(assetUrl('/data/media/big.mp4')));
    await waitFor(() => expect(hook.result.current).toMatch(/^http:\/\/127\.0\.0\.1:40123\//));
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('keeps the asset address when the shell cannot say, warns the operator once, and asks again later', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    installFakeBackend({ 'plugin:media|base_url': fail('no server') });
    const failed = renderHook(() => usePlayableUrl(assetUrl('/a.mp4')));
    await waitFor(() => expect(failed.result.current).toBe(assetUrl('/a.mp4')));
    const again = renderHook(() => usePlayableUrl(assetUrl('/b.mp4')));
    await waitFor(() => expect(again.result.current).toBe(assetUrl('/b.mp4')));
    expect(warnings()).toEqual(['Videos and sounds cannot play in this window: no server']);

    installFakeBackend({ 'plugin:media|base_url': BASE });
    const later = renderHook(() => usePlayableUrl(assetUrl('/a.mp4')));
    await waitFor(() => expect(later.result.current).toBe(`${BASE}%2Fa.mp4`));
  });

  it('warns when the shell has no media server running', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    installFakeBackend({ 'plugin:media|base_url': null });
    const hook = renderHook(() => usePlayableUrl(assetUrl('/a.mp4')));
    await waitFor(() => expect(hook.result.current).toBe(assetUrl('/a.mp4')));
    expect(warnings()).toEqual(['Videos and sounds cannot play in this window: the media server is not running.']);
  });

  it('passes other addresses through at once and gives nothing for no address', () => {
    installFakeBackend();
    expect(renderHook(() => usePlayableUrl('blob:app://localhost/1')).result.current).toBe('blob:app://localhost/1');
    expect(renderHook(() => usePlayableUrl('')).result.current).toBeNull();
    expect(callsOf('plugin:media|base_url')).toHaveLength(0);
  });
});
