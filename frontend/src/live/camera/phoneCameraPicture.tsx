// A phone camera's first picture, drawn straight from its feed's canvas. A <video> playing
// the feed's captured stream shows its first frame only some hundreds of milliseconds after
// the feed painted it (the web view starts a media pipeline for the stream first), and the
// operator who has just tapped Start camera waits for that picture. So a view of a phone
// camera copies the feed's paintings onto a canvas of its own until its <video> has a
// picture, then leaves the picture to the <video> and draws nothing more: one copy per
// frame for a moment, not for the camera's life.
import { useEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { Size } from './cameraView';

/** A feed's painted canvas and its paintings, as the views may read them. */
export interface PhoneCameraPicture {
  readonly canvas: HTMLCanvasElement;
  /** Whether the canvas holds a frame of the camera. */
  painted(): boolean;
  /** Calls `listener` after each painted frame until the returned function is called. */
  onPaint(listener: () => void): () => void;
}

const pictures = new WeakMap<MediaStream, PhoneCameraPicture>();

/** The feed of `stream` announces its canvas; a stream that is no feed's has none. */
export function providePhoneCameraPicture(stream: MediaStream, picture: PhoneCameraPicture): void {
  pictures.set(stream, picture);
}

export function phoneCameraPictureOf(stream: MediaStream | null | undefined): PhoneCameraPicture | null {
  return stream ? (pictures.get(stream) ?? null) : null;
}

/** Whether a video element shows a frame of its stream. */
function videoHasPicture(video: HTMLVideoElement | null): boolean {
  return !!video && video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA && video.videoWidth > 0;
}

export interface PhoneCameraFirstPictureProps {
  stream: MediaStream | null | undefined;
  /** The view's <video> of the same stream: once it has a picture this one goes. */
  video: RefObject<HTMLVideoElement | null>;
  className?: string;
  style?: CSSProperties;
  /** The picture's size, once, at its first frame (the <video> does not know it yet). */
  onSize?: (size: Size) => void;
}

export function PhoneCameraFirstPicture({ stream, video, className, style, onSize }: PhoneCameraFirstPictureProps) {
  const picture = phoneCameraPictureOf(stream);
  const canvas = useRef<HTMLCanvasElement>(null);
  // The stream whose <video> has its picture: this one draws for no other.
  const [handedOver, setHandedOver] = useState<MediaStream | null>(null);
  const sized = useRef(onSize);
  sized.current = onSize;
  const covering = !!picture && handedOver !== stream;

  useEffect(() => {
    const target = canvas.current;
    const element = video.current;
    if (!picture || !stream || !target) return;
    if (videoHasPicture(element)) {
      setHandedOver(stream);
      return;
    }
    const context = target.getContext('2d', { alpha: false });
    let reported = false;
    const copy = () => {
      if (!picture.painted() || !context) return;
      const source = picture.canvas;
      if (target.width !== source.width) target.width = source.width;
      if (target.height !== source.height) target.height = source.height;
      context.drawImage(source, 0, 0);
      if (!reported) {
        reported = true;
        sized.current?.({ width: source.width, height: source.height });
      }
    };
    copy();
    const stopCopying = picture.onPaint(copy);
    const handOver = () => {
      if (!videoHasPicture(element)) return;
      stopCopying();
      setHandedOver(stream);
    };
    // The <video> knows its first frame (loadeddata) a moment before it draws it: where the
    // web view tells when a frame goes to the screen, the copy goes only then, or the picture
    // would flash black in between.
    const framesTold = element && typeof element.requestVideoFrameCallback === 'function' ? element : null;
    let presenting: number | null = null;
    const presented = () => {
      presenting = null;
      if (videoHasPicture(framesTold)) handOver();
      else if (framesTold) presenting = framesTold.requestVideoFrameCallback(presented);
    };
    const events = ['loadeddata', 'playing', 'resize'] as const;
    if (framesTold) presenting = framesTold.requestVideoFrameCallback(presented);
    else events.forEach((name) => element?.addEventListener(name, handOver));
    return () => {
      stopCopying();
      if (presenting !== null) framesTold?.cancelVideoFrameCallback(presenting);
      events.forEach((name) => element?.removeEventListener(name, handOver));
    };
  }, [picture, stream, video]);

  if (!covering) return null;
  return (
    <canvas ref={canvas} className={className} style={style} data-testid="camera-first-picture" aria-hidden="true" />
  );
}
