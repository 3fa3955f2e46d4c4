import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { DisplayItem } from '../store/backend';
import { resetConsoleStore } from '../store/consoleStore';
import { DEFAULT_SETTINGS } from '../store/settingsDefaults';
import { installFakeBackend } from '../test/fakeBackend';
import { mediaItem } from '../test/records';
import { resolveAssetUrl } from '../store/paths';
import { PreviewCard } from '../live/canvas/PreviewCard';
import { composeOutputFrame } from '../views/audience/frame';
import { OutputFrameView } from '../views/audience/OutputFrameView';
import { SlidePreview } from '../views/audience/SlidePreview';
import {
  copyWidth,
  MONITOR_COPY_WIDTH,
  setSmallPicturesForTest,
  SmallPictures,
  type PictureMaker,
} from './smallPictures';
import { SlideView } from '../views/audience/SlideView';
import { setPictureDecoderForTest } from './drawnPicture';

/** A maker whose copies finish when the test says so; it records what it made and let go.
 *  Each copy's blob is `bytes` long when given (else a short text). */
function fakeMaker(bytes?: number) {
  const pending: Array<{ url: string; width: number; done(): void; fail(): void }> = [];
  const revoked: string[] = [];
  let running = 0;
  let most = 0;
  const maker: PictureMaker = {
    shrink: (url, width) =>
      new Promise<Blob>((resolve, reject) => {
        running += 1;
        most = Math.max(most, running);
        const end = () => (running -= 1);
        pending.push({
          url,
          width,
          done: () => (end(), resolve(new Blob([bytes === undefined ? `${width}:${url}` : new Uint8Array(bytes)]))),
          fail: () => (end(), reject(new Error('unreadable'))),
        });
      }),
    toUrl: (blob) => `blob:copy-${(blob as Blob).size}-${pending.length}-${Math.random()}`,
    revoke: (url) => revoked.push(url),
  };
  return { maker, pending, revoked, most: () => most };
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

afterEach(() => {
  setSmallPicturesForTest(null);
  setPictureDecoderForTest(null);
});

/** Records the full pictures the audience windows decode to draw (they never finish). */
function recordDecodes(): string[] {
  const decoded: string[] = [];
  setPictureDecoderForTest({
    decode: (url) => {
      decoded.push(url);
      return new Promise<ImageBitmap>(() => {});
    },
  });
  return decoded;
}

describe('small copies of slide pictures', () => {
  it.each([
    [160, 1, 160],
    [160, 2, 320],
    [200, 1, 320],
    [96, 1.5, 160],
    [320, 2, 640],
    [400, 2, null],
    [1280, 1, null],
    [0, 1, null],
  ])('a box %d px wide at pixel ratio %d is drawn from a copy %s px wide', (box, ratio, width) => {
    expect(copyWidth(box, ratio)).toBe(width);
  });

  it('makes two copies at a time, keeps the newest within its limit and lets go of the oldest', async () => {
    const fake = fakeMaker();
    const pictures = new SmallPictures(fake.maker, 3);
    const answers = ['a', 'b', 'c', 'd'].map((name) => pictures.get(`asset://${name}.png`, 160));
    await settle();
    expect(fake.pending.map((p) => p.url)).toEqual(['asset://a.png', 'asset://b.png']);
    // "a" is let go before it is made (the limit is 3), so its copy is not kept.
    expect(pictures.size).toBe(3);
    while (fake.pending.some((p) => p)) {
      const next = fake.pending.shift()!;
      next.done();
      await settle();
    }
    const urls = await Promise.all(answers);
    expect(fake.most()).toBe(2);
    expect(urls[0]).toBeNull();
    expect(urls.slice(1).every((url) => url?.startsWith('blob:copy'))).toBe(true);
    expect(fake.revoked).toHaveLength(1);
    // A use renews "b"; a fifth picture then lets go of "c", the oldest unused one.
    expect(await pictures.get('asset://b.png', 160)).toBe(urls[1]);
    void pictures.get('asset://e.png', 160);
    expect(fake.revoked).toContain(urls[2]);
    expect(pictures.peek('asset://b.png', 160)).toEqual({ url: urls[1] });
    expect(pictures.peek('asset://c.png', 160)).toBeUndefined();
  });

  it('keeps the copies within their bytes, letting go of the oldest first', async () => {
    const fake = fakeMaker(400);
    const pictures = new SmallPictures(fake.maker, 100, 1000);
    const made: string[] = [];
    for (const name of ['a', 'b', 'c', 'd']) {
      const answer = pictures.get(`asset://${name}.png`, 640);
      await settle();
      fake.pending.shift()!.done();
      made.push((await answer)!);
    }
    // Two copies of 400 bytes fit in 1000; each new one lets go of the oldest kept.
    expect(pictures.size).toBe(2);
    expect(pictures.heldBytes).toBe(800);
    expect(fake.revoked).toEqual(made.slice(0, 2));
    expect(pictures.peek('asset://d.png', 640)).toEqual({ url: made[3] });
    // A copy larger than the whole budget is still kept while it is the one in use.
    const huge = fakeMaker(5000);
    const alone = new SmallPictures(huge.maker, 100, 1000);
    const answer = alone.get('asset://big.png', 640);
    await settle();
    huge.pending.shift()!.done();
    expect(await answer).toMatch(/^blob:copy/);
    expect(alone.size).toBe(1);
  });

  it('a picture that cannot be copied is drawn as it is', async () => {
    const fake = fakeMaker();
    setSmallPicturesForTest(new SmallPictures(fake.maker));
    const slide = { id: 's', background: { type: 'image', value: '/data/media/broken.png' }, elements: [] };
    render(<SlidePreview slide={slide} width={160} height={90} />);
    await settle();
    fake.pending.shift()!.fail();
    await settle();
    const fill = screen.getByTestId('slide-view').firstElementChild as HTMLElement;
    expect(fill.style.backgroundImage).toContain('broken.png');
  });

  it('a thumbnail draws its background and pictures from small copies; the projector draws the pictures', async () => {
    const fake = fakeMaker();
    setSmallPicturesForTest(new SmallPictures(fake.maker));
    const slide = {
      id: 's',
      background: { type: 'image', value: '/data/presentations/d/slide-001.png' },
      elements: [{ id: 'p', kind: 'image', x: 0, y: 0, w: 50, h: 50, z_index: 1, content: '/data/media/logo.png' }],
    } as never;
    render(<SlidePreview slide={slide} width={160} height={90} />);
    const fill = () => screen.getByTestId('slide-view').firstElementChild as HTMLElement;
    // While the copies are made nothing full-size is drawn.
    expect(fill().style.backgroundImage).toBe('');
    expect(document.querySelector('img')).toBeNull();
    await settle();
    // The picture element is half the slide wide: its copy is the smallest step.
    expect(fake.pending.map((p) => [decodeURIComponent(p.url).split('/').pop(), p.width]).sort()).toEqual([
      ['logo.png', 160],
      ['slide-001.png', 160],
    ]);
    for (const p of fake.pending.splice(0)) p.done();
    await settle();
    expect(fill().style.backgroundImage).toMatch(/^url\("blob:copy/);
    expect(document.querySelector('img')?.getAttribute('src')).toMatch(/^blob:copy/);

    // The same slide in a projector-sized view draws the files themselves.
    document.body.innerHTML = '';
    const decoded = recordDecodes();
    render(<SlideView slide={slide} scale={1} appDataDir={null} />);
    // Its background is drawn whole in a canvas of its own, not as a CSS background.
    expect(fill().style.backgroundImage).toBe('');
    expect(screen.getByTestId('slide-background-picture').tagName).toBe('CANVAS');
    expect(decoded.map((url) => decodeURIComponent(url).split('/').pop())).toEqual(['slide-001.png']);
    expect(document.querySelector('img')?.getAttribute('src')).toContain('logo.png');
  });
});

describe('the console monitors draw pictures from copies', () => {
  const slideItem: DisplayItem = {
    type: 'CustomSlide',
    data: { id: 's1', background: { type: 'image', value: '/data/presentations/d/slide-001.png' }, elements: [] },
  } as never;
  const pictureItem: DisplayItem = {
    type: 'Media',
    data: mediaItem({ id: 'p', name: 'Photo', path: '/data/media/photo.png', media_type: 'Image' }),
  };
  const frameOf = (live: DisplayItem) =>
    composeOutputFrame({
      live,
      staged: null,
      settings: { ...DEFAULT_SETTINGS },
      lowerThird: null,
      props: [],
      config: null,
      scenes: [],
    });
  const slideFill = () => screen.getByTestId('slide-view').firstElementChild as HTMLElement;
  const pictureSrc = () => document.querySelector('img')?.getAttribute('src') ?? '';

  it.each([
    [
      'the program monitor, a slide',
      () => <OutputFrameView frame={frameOf(slideItem)} runtime={monitor} mode="preview" />,
      () => slideFill().style.backgroundImage,
      'slide-001.png',
    ],
    [
      'the program monitor, a picture',
      () => <OutputFrameView frame={frameOf(pictureItem)} runtime={monitor} mode="preview" />,
      // A picture item is its layer's background, not an <img>.
      () => screen.getByTestId('picture-item').style.backgroundImage,
      'photo.png',
    ],
    ['a preview card, a picture', () => <PreviewCard item={pictureItem} empty="" />, pictureSrc, 'photo.png'],
  ])('%s: the picture itself while its copy is made, then the copy', async (_name, view, drawn, file) => {
    resetConsoleStore();
    installFakeBackend();
    const fake = fakeMaker();
    setSmallPicturesForTest(new SmallPictures(fake.maker));
    render(view());
    // Never blank on a take: the file stands in until the copy is there.
    expect(drawn()).toContain(file);
    await settle();
    // One copy width for every monitor, whatever its size: one copy per picture.
    expect(fake.pending.map((p) => [decodeURIComponent(p.url).split('/').pop(), p.width])).toEqual([
      [file, MONITOR_COPY_WIDTH],
    ]);
    fake.pending.shift()!.done();
    await settle();
    expect(drawn()).toMatch(/blob:copy/);
  });

  it('a monitor draws a list copy of the picture while its own copy is made', async () => {
    resetConsoleStore();
    installFakeBackend();
    const fake = fakeMaker();
    const pictures = new SmallPictures(fake.maker);
    setSmallPicturesForTest(pictures);
    const listCopy = pictures.get(resolveAssetUrl('/data/presentations/d/slide-001.png', '/data'), 160);
    await settle();
    fake.pending.shift()!.done();
    const thumbnail = await listCopy;
    render(<OutputFrameView frame={frameOf(slideItem)} runtime={monitor} mode="preview" />);
    expect(slideFill().style.backgroundImage).toBe(`url("${thumbnail}")`);
    await settle();
    fake.pending.shift()!.done();
    await settle();
    expect(slideFill().style.backgroundImage).toMatch(/blob:copy/);
    expect(slideFill().style.backgroundImage).not.toContain(thumbnail!);
  });

  it('the projector draws the slide picture itself and makes no copy', async () => {
    const fake = fakeMaker();
    setSmallPicturesForTest(new SmallPictures(fake.maker));
    const decoded = recordDecodes();
    render(<OutputFrameView frame={frameOf(slideItem)} runtime={{ ...monitor, thumbnailWidth: undefined }} />);
    await settle();
    expect(decoded.map((url) => decodeURIComponent(url).split('/').pop())).toEqual(['slide-001.png']);
    expect(fake.pending).toEqual([]);
  });
});

const monitor = { windowScale: 0.25, appDataDir: '/data', monitorTest: false, thumbnailWidth: 480 };
