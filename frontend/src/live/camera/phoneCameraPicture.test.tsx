import { act, render } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { asStream, FakeStream } from '../../test/camera/fakeMedia';
import {
  PhoneCameraFirstPicture,
  phoneCameraPictureOf,
  providePhoneCameraPicture,
  type PhoneCameraPicture,
} from './phoneCameraPicture';

// A feed's canvas that the test paints, and a <video> that gets its picture when told.
function fakeFeed(size = { width: 1920, height: 1080 }) {
  const stream = asStream(new FakeStream());
  const canvas = document.createElement('canvas');
  const listeners = new Set<() => void>();
  let painted = false;
  const picture: PhoneCameraPicture = {
    canvas,
    painted: () => painted,
    onPaint(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  providePhoneCameraPicture(stream, picture);
  return {
    stream,
    canvas,
    listeners,
    paint() {
      canvas.width = size.width;
      canvas.height = size.height;
      painted = true;
      listeners.forEach((listener) => listener());
    },
  };
}

// `tellsFrames`: the web view calls back when a frame of the video goes to the screen.
function fakeVideo({ tellsFrames = false } = {}) {
  const video = document.createElement('video');
  let width = 0;
  Object.defineProperty(video, 'readyState', { get: () => (width > 0 ? 2 : 0) });
  Object.defineProperty(video, 'videoWidth', { get: () => width });
  const frameCallbacks = new Map<number, () => void>();
  if (tellsFrames) {
    let handles = 0;
    Object.assign(video, {
      requestVideoFrameCallback: (callback: () => void) => (frameCallbacks.set(++handles, callback), handles),
      cancelVideoFrameCallback: (handle: number) => frameCallbacks.delete(handle),
    });
  }
  const ref = createRef<HTMLVideoElement>() as { current: HTMLVideoElement | null };
  ref.current = video;
  return {
    ref,
    frameCallbacks,
    hasPicture(event = 'loadeddata') {
      width = 1920;
      video.dispatchEvent(new Event(event));
    },
    present() {
      const waiting = [...frameCallbacks.values()];
      frameCallbacks.clear();
      waiting.forEach((callback) => callback());
    },
  };
}

let copies: Array<{ target: HTMLCanvasElement; source: unknown }>;

beforeEach(() => {
  copies = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage: (source: unknown) => copies.push({ target: this, source }) } as unknown as RenderingContext;
  });
});

afterEach(() => vi.restoreAllMocks());

const firstPicture = (container: HTMLElement) => container.querySelector('[data-testid=camera-first-picture]');

describe('a phone camera first picture', () => {
  it('copies each painting of the feed, sized once, until the video has a picture, then goes', () => {
    const feed = fakeFeed();
    const video = fakeVideo();
    const sizes: unknown[] = [];
    const { container } = render(
      <PhoneCameraFirstPicture stream={feed.stream} video={video.ref} onSize={(size) => sizes.push(size)} />,
    );
    expect(firstPicture(container)).not.toBeNull();
    // Nothing is painted before the first frame.
    expect(copies).toEqual([]);

    act(() => feed.paint());
    act(() => feed.paint());
    const shown = firstPicture(container) as HTMLCanvasElement;
    expect(copies.map((copy) => [copy.target, copy.source])).toEqual([
      [shown, feed.canvas],
      [shown, feed.canvas],
    ]);
    expect([shown.width, shown.height]).toEqual([1920, 1080]);
    expect(sizes).toEqual([{ width: 1920, height: 1080 }]);

    act(() => video.hasPicture());
    expect(firstPicture(container)).toBeNull();
    act(() => feed.paint());
    expect(copies).toHaveLength(2);
    expect(feed.listeners.size).toBe(0);
  });

  it('where the web view tells when a frame is on screen, goes only once the video has drawn its picture', () => {
    const feed = fakeFeed();
    const video = fakeVideo({ tellsFrames: true });
    const { container, unmount } = render(<PhoneCameraFirstPicture stream={feed.stream} video={video.ref} />);
    act(() => feed.paint());
    // A frame on screen before the video has a picture of the camera changes nothing.
    act(() => video.present());
    expect(firstPicture(container)).not.toBeNull();
    // The video knows its picture a moment before it draws it: the copy still covers it.
    act(() => video.hasPicture());
    expect(firstPicture(container)).not.toBeNull();
    act(() => feed.paint());
    expect(copies).toHaveLength(2);

    act(() => video.present());
    expect(firstPicture(container)).toBeNull();
    expect(feed.listeners.size).toBe(0);
    unmount();
    expect(video.frameCallbacks.size).toBe(0);
  });

  it('draws a feed that painted before it was shown at once; a stream of no feed draws nothing', () => {
    const feed = fakeFeed();
    act(() => feed.paint());
    const { container, rerender } = render(<PhoneCameraFirstPicture stream={feed.stream} video={fakeVideo().ref} />);
    expect(copies).toHaveLength(1);

    const local = asStream(new FakeStream());
    expect(phoneCameraPictureOf(local)).toBeNull();
    rerender(<PhoneCameraFirstPicture stream={local} video={fakeVideo().ref} />);
    expect(firstPicture(container)).toBeNull();
    expect(feed.listeners.size).toBe(0);
  });

  it('a video that has its picture already leaves nothing to draw; another feed is covered again', () => {
    const first = fakeFeed();
    const video = fakeVideo();
    video.hasPicture();
    const { container, rerender } = render(<PhoneCameraFirstPicture stream={first.stream} video={video.ref} />);
    expect(firstPicture(container)).toBeNull();

    const second = fakeFeed();
    const fresh = fakeVideo();
    rerender(<PhoneCameraFirstPicture stream={second.stream} video={fresh.ref} />);
    act(() => second.paint());
    expect(firstPicture(container)).not.toBeNull();
    expect(copies).toHaveLength(1);
  });
});
