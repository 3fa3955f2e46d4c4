import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawnPicture, setPictureDecoderForTest } from './drawnPicture';

/** A decoder whose pictures arrive when the test says so; each bitmap records its closing. */
function fakeDecoder() {
  const pending: Array<{
    url: string;
    width: number | undefined;
    bitmap: ImageBitmap & { closed: boolean };
    done(): void;
    fail(): void;
  }> = [];
  setPictureDecoderForTest({
    decode: (url, width) =>
      new Promise<ImageBitmap>((resolve, reject) => {
        const drawn = Math.min(1920, width ?? 1920);
        const bitmap = { width: drawn, height: (drawn * 9) / 16, closed: false } as unknown as ImageBitmap & {
          closed: boolean;
        };
        bitmap.close = () => {
          bitmap.closed = true;
        };
        pending.push({ url, width, bitmap, done: () => resolve(bitmap), fail: () => reject(new Error('unreadable')) });
      }),
  });
  return pending;
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

const drawImage = vi.fn();
beforeEach(() => {
  drawImage.mockClear();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage } as never);
});
afterEach(() => {
  setPictureDecoderForTest(null);
  vi.restoreAllMocks();
});

const canvas = () => screen.getByTestId('picture') as HTMLCanvasElement;

describe('a picture drawn in its own canvas holds only the picture it shows', () => {
  it('draws the decoded picture at its size, and again from its kept copy without decoding it again', async () => {
    const pending = fakeDecoder();
    const view = render(<DrawnPicture url="asset://localhost/a.png" fit="contain" testId="picture" />);
    expect(pending.map((p) => p.url)).toEqual(['asset://localhost/a.png']);
    pending[0].done();
    await settle();
    expect(drawImage).toHaveBeenCalledWith(pending[0].bitmap, 0, 0);
    expect([canvas().width, canvas().height]).toEqual([1920, 1080]);
    expect(canvas().style.objectFit).toBe('contain');
    view.unmount();
    render(<DrawnPicture url="asset://localhost/a.png" fit="contain" testId="picture" />);
    await settle();
    expect(pending).toHaveLength(1);
    expect(drawImage).toHaveBeenCalledTimes(2);
    expect(canvas().width).toBe(1920);
  });

  it('keeps only the last three decoded pictures and closes the older ones', async () => {
    const pending = fakeDecoder();
    const view = render(<DrawnPicture url="asset://localhost/0.png" fit="cover" testId="picture" />);
    for (let i = 1; i <= 3; i++) {
      view.rerender(<DrawnPicture url={`asset://localhost/${i}.png`} fit="cover" testId="picture" />);
    }
    pending.forEach((p) => p.done());
    await settle();
    expect(pending.map((p) => p.bitmap.closed)).toEqual([true, false, false, false]);
    // The closed one is decoded again when it comes back.
    view.rerender(<DrawnPicture url="asset://localhost/0.png" fit="cover" testId="picture" />);
    expect(pending).toHaveLength(5);
  });

  it.each([
    ['leaves the window', (view: ReturnType<typeof render>) => view.unmount()],
    [
      'gives way to another picture',
      (view: ReturnType<typeof render>) =>
        view.rerender(<DrawnPicture url="asset://localhost/b.png" fit="contain" testId="picture" />),
    ],
  ])('lets go of its pixels when the picture %s', async (_name, leave) => {
    const pending = fakeDecoder();
    const view = render(<DrawnPicture url="asset://localhost/a.png" fit="cover" testId="picture" />);
    const first = canvas();
    pending[0].done();
    await settle();
    expect(first.width).toBe(1920);
    leave(view);
    expect([first.width, first.height]).toEqual([0, 0]);
  });

  it('does not draw a picture decoded after it left, and draws nothing for one that cannot be read', async () => {
    const pending = fakeDecoder();
    const view = render(<DrawnPicture url="asset://localhost/a.png" fit="cover" testId="picture" />);
    view.rerender(<DrawnPicture url="asset://localhost/b.png" fit="cover" testId="picture" />);
    pending[0].done();
    await settle();
    expect(drawImage).not.toHaveBeenCalled();
    pending[1].fail();
    await settle();
    expect(drawImage).not.toHaveBeenCalled();
    // An unreadable picture is not kept: showing it again tries again.
    view.rerender(<DrawnPicture url="asset://localhost/a.png" fit="cover" testId="picture" />);
    view.rerender(<DrawnPicture url="asset://localhost/b.png" fit="cover" testId="picture" />);
    expect(pending.map((p) => p.url)).toEqual([
      'asset://localhost/a.png',
      'asset://localhost/b.png',
      'asset://localhost/b.png',
    ]);
  });
  it('decodes a picture for a small box down to its width, kept apart from the whole picture', async () => {
    const pending = fakeDecoder();
    const view = render(<DrawnPicture url="asset://localhost/a.png" fit="contain" width={640} testId="picture" />);
    pending[0].done();
    await settle();
    expect([canvas().width, canvas().height]).toEqual([640, 360]);
    // The audience window's whole picture is not the small box's copy.
    view.rerender(<DrawnPicture url="asset://localhost/a.png" fit="contain" testId="picture" />);
    pending[1].done();
    await settle();
    expect(pending.map((p) => p.width)).toEqual([640, undefined]);
    expect(canvas().width).toBe(1920);
    // The small box's copy is still kept.
    view.rerender(<DrawnPicture url="asset://localhost/a.png" fit="contain" width={640} testId="picture" />);
    await settle();
    expect(pending).toHaveLength(2);
    expect(canvas().width).toBe(640);
  });
});
