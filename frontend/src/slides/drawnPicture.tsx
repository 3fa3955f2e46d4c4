// A full-size picture in an audience window, drawn into a canvas of its own. Drawn as a CSS
// background, the web view kept each decoded picture (8 MB at 1920x1080) after the picture
// had left the projector, and decoded it again into a new copy when it came back: a service
// that walked a 150-slide deck twice held gigabytes. Here the picture is decoded once per
// showing, drawn, and the decoded copy let go at once; the canvas's own pixels are let go
// when the picture leaves, so a window holds only the pictures it shows.
import { useEffect, useRef, type CSSProperties } from 'react';

export interface PictureDecoder {
  /** The decoded picture at `url`; the caller closes it. */
  decode(url: string): Promise<ImageBitmap>;
}

const fetchDecoder: PictureDecoder = {
  async decode(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status}`);
    return createImageBitmap(await response.blob());
  },
};

let decoder: PictureDecoder = fetchDecoder;

/** Replaces the decoder (tests); null puts the real one back. */
export function setPictureDecoderForTest(replacement: PictureDecoder | null): void {
  decoder = replacement ?? fetchDecoder;
}

export interface DrawnPictureProps {
  url: string;
  /** How the picture fills its box, as object-fit. */
  fit: CSSProperties['objectFit'];
  className?: string;
  style?: CSSProperties;
  testId?: string;
}

export function DrawnPicture({ url, fit, className, style, testId }: DrawnPictureProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const target = canvas.current;
    if (!target || !url) return;
    let current = true;
    decoder.decode(url).then(
      (bitmap) => {
        try {
          if (!current) return;
          target.width = bitmap.width;
          target.height = bitmap.height;
          target.getContext('2d')?.drawImage(bitmap, 0, 0);
        } finally {
          bitmap.close();
        }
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
  }, [url]);
  return (
    <canvas
      ref={canvas}
      className={className}
      data-testid={testId}
      style={{ display: 'block', objectFit: fit, objectPosition: 'center', ...style }}
    />
  );
}
