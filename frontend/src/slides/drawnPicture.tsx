// A full-size picture in an audience window, drawn into a canvas of its own. Drawn as a CSS
// background, the web view kept each decoded picture (8 MB at 1920x1080) after the picture
// had left the projector, and decoded it again into a new copy when it came back: a service
// that walked a 150-slide deck twice held gigabytes. Here the picture is decoded once per
// showing, drawn, and the canvas's own pixels let go when the picture leaves, so a window
// holds only the pictures it shows and the last few it decoded. A small box (the stage
// window's slides) decodes the picture down to its own width and holds only that.
import { useLayoutEffect, useRef, type CSSProperties } from 'react';

export interface PictureDecoder {
  /** The decoded picture at `url`, scaled down to `width` pixels when it is wider; the
   *  caller closes it. */
  decode(url: string, width?: number): Promise<ImageBitmap>;
}

const fetchDecoder: PictureDecoder = {
  async decode(url, width) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status}`);
    const full = await createImageBitmap(await response.blob());
    if (width === undefined || full.width <= width) return full;
    try {
      return await createImageBitmap(full, {
        resizeWidth: width,
        resizeHeight: Math.max(1, Math.round((full.height * width) / full.width)),
        resizeQuality: 'high',
      });
    } finally {
      full.close();
    }
  },
};

let decoder: PictureDecoder = fetchDecoder;

// The last few decoded pictures are kept: the next slide of a deck usually has the same
// background, and a crossfade shows it twice at once. Drawn from a kept copy, it is on the
// canvas before the frame is painted instead of leaving the slide without its picture while
// it decodes again. Older copies are closed, so the bound holds.
const KEPT_PICTURES = 3;
const kept = new Map<string, Promise<ImageBitmap>>();

function decoded(url: string, width: number | undefined): Promise<ImageBitmap> {
  const key = `${width ?? 'full'}|${url}`;
  const known = kept.get(key);
  if (known) {
    kept.delete(key);
    kept.set(key, known);
    return known;
  }
  const decoding = decoder.decode(url, width);
  kept.set(key, decoding);
  decoding.catch(() => {
    if (kept.get(key) === decoding) kept.delete(key);
  });
  for (const [oldest, copy] of kept) {
    if (kept.size <= KEPT_PICTURES) break;
    kept.delete(oldest);
    // Registered after every draw already waiting on this copy, so those draw first.
    copy.then(
      (bitmap) => bitmap.close(),
      () => {},
    );
  }
  return decoding;
}

/** Replaces the decoder (tests); null puts the real one back. Either way the kept copies go. */
export function setPictureDecoderForTest(replacement: PictureDecoder | null): void {
  for (const copy of kept.values()) {
    copy.then(
      (bitmap) => bitmap.close(),
      () => {},
    );
  }
  kept.clear();
  decoder = replacement ?? fetchDecoder;
}

export interface DrawnPictureProps {
  url: string;
  /** How the picture fills its box, as object-fit. */
  fit: CSSProperties['objectFit'];
  /** The widest the picture is ever drawn, in device pixels (a confidence monitor's box):
   *  a wider picture is decoded down to it, so a small box holds a small copy. Undefined
   *  in the audience windows, which draw the picture whole. */
  width?: number;
  className?: string;
  style?: CSSProperties;
  testId?: string;
}

export function DrawnPicture({ url, fit, width, className, style, testId }: DrawnPictureProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  // A layout effect: a kept copy is then drawn in the microtask after it, before the paint.
  useLayoutEffect(() => {
    const target = canvas.current;
    if (!target || !url) return;
    let current = true;
    decoded(url, width).then(
      (bitmap) => {
        if (!current) return;
        target.width = bitmap.width;
        target.height = bitmap.height;
        target.getContext('2d')?.drawImage(bitmap, 0, 0);
      },
      () => {
        // A picture that cannot be read draws nothing, as a missing background did.
      },
    );
    return () => {
      current = false;
      // Lets go of the canvas's pixels now rather than when the element is collected.
      target.width = 0;
      target.height = 0;
    };
  }, [url, width]);
  return (
    <canvas
      ref={canvas}
      className={className}
      data-testid={testId}
      style={{ display: 'block', objectFit: fit, objectPosition: 'center', ...style }}
    />
  );
}
