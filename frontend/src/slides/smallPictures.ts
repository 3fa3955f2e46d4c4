// Small copies of slide pictures for the thumbnails of the console's lists. A deck
// imported from PowerPoint is a picture of 1920x1080 per slide; drawn as a 160-pixel
// thumbnail the web view still keeps the whole decoded picture (8 MB), so a deck of 150
// slides shown whole could hold over a gigabyte. A thumbnail shows instead a copy scaled
// once to its width, kept as a small encoded picture behind a blob: address. The copies
// are bounded in number and in bytes (the oldest is let go first) and made two at a time,
// so a long list never holds many full pictures at once either. The console's monitors
// draw from copies too; only the audience windows draw the pictures themselves.
import { useEffect, useState } from 'react';

/** Copies kept per window; a deck's slide list and the library's first slides fit. */
export const SMALL_PICTURE_LIMIT = 400;
/** Encoded bytes of the copies kept per window: a monitor's copy is far larger than a
 *  thumbnail's, and 400 of them would hold hundreds of megabytes. */
export const SMALL_PICTURE_BYTES = 48 * 1024 * 1024;
/** Conversions at once: each holds one full decoded picture while it runs. */
const AT_ONCE = 2;
/** Copies are made in steps of this width, so boxes of nearly one size share them. */
const WIDTH_STEP = 160;
/** From this drawn width on, a picture in a list is shown as it is. */
export const LARGEST_SMALL_WIDTH = 640;

export interface PictureMaker {
  /** A small encoded copy of the picture at `url`, `width` pixels wide at most. */
  shrink(url: string, width: number): Promise<Blob>;
  toUrl(blob: Blob): string;
  revoke(url: string): void;
}

interface Entry {
  ready: Promise<string>;
  url: string | null;
  failed: boolean;
  bytes: number;
}

/** The copy width for a box `boxWidth` CSS pixels wide, or null when the picture is shown as it is. */
export function copyWidth(boxWidth: number, pixelRatio: number): number | null {
  const pixels = boxWidth * (pixelRatio > 0 ? pixelRatio : 1);
  if (!(pixels > 0) || pixels > LARGEST_SMALL_WIDTH) return null;
  return Math.ceil(pixels / WIDTH_STEP) * WIDTH_STEP;
}

export class SmallPictures {
  private readonly entries = new Map<string, Entry>();
  private running = 0;
  private bytes = 0;
  private readonly waiting: Array<() => void> = [];
  constructor(
    private readonly maker: PictureMaker,
    private readonly limit = SMALL_PICTURE_LIMIT,
    private readonly byteLimit = SMALL_PICTURE_BYTES,
  ) {}

  /** The copy's address when it is made, else undefined (it is being made; `onReady` follows). */
  peek(url: string, width: number): { url: string } | { failed: true } | undefined {
    const entry = this.entries.get(`${width}|${url}`);
    if (!entry || (!entry.url && !entry.failed)) return undefined;
    return entry.url ? { url: entry.url } : { failed: true };
  }

  /** The address of any copy of the picture already made, whatever its width. */
  anyCopy(url: string): string | undefined {
    const suffix = `|${url}`;
    for (const [key, entry] of this.entries) if (entry.url && key.endsWith(suffix)) return entry.url;
    return undefined;
  }

  /** Makes (or finds) the copy; answers its address, or null when no copy can be made. */
  get(url: string, width: number): Promise<string | null> {
    const key = `${width}|${url}`;
    const known = this.entries.get(key);
    if (known) {
      // A use renews the copy, so the pictures in view are the last to go.
      this.entries.delete(key);
      this.entries.set(key, known);
      return known.ready.then(
        () => known.url,
        () => null,
      );
    }
    const entry: Entry = { ready: Promise.resolve(''), url: null, failed: false, bytes: 0 };
    entry.ready = this.turn(() => this.maker.shrink(url, width)).then((blob) => {
      const made = this.maker.toUrl(blob);
      // Let go while it was made: the address is not kept.
      if (this.entries.get(key) !== entry) {
        this.maker.revoke(made);
        return made;
      }
      entry.url = made;
      entry.bytes = blob.size;
      this.bytes += blob.size;
      this.letGo(key);
      return made;
    });
    entry.ready.catch(() => {
      entry.failed = true;
    });
    this.entries.set(key, entry);
    this.letGo(key);
    return entry.ready.then(
      () => entry.url,
      () => null,
    );
  }

  get size(): number {
    return this.entries.size;
  }

  /** Encoded bytes of the copies kept. */
  get heldBytes(): number {
    return this.bytes;
  }

  /** Lets go of the oldest copies over the limits; `keep` (the one just asked for or made) stays. */
  private letGo(keep: string): void {
    for (const [key, old] of this.entries) {
      if (this.entries.size <= this.limit && this.bytes <= this.byteLimit) return;
      if (key === keep) continue;
      this.entries.delete(key);
      this.bytes -= old.bytes;
      if (old.url) this.maker.revoke(old.url);
    }
  }

  private async turn<T>(work: () => Promise<T>): Promise<T> {
    while (this.running >= AT_ONCE) await new Promise<void>((go) => this.waiting.push(go));
    this.running += 1;
    try {
      return await work();
    } finally {
      this.running -= 1;
      this.waiting.shift()?.();
    }
  }
}

// The web view's own decoder: the file is read (the asset scheme answers the page's
// origin, so the copy may be read back), decoded once, drawn scaled and encoded again.
const webViewMaker: PictureMaker = {
  async shrink(url, width) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status}`);
    const bitmap = await createImageBitmap(await response.blob());
    try {
      const scale = Math.min(1, width / bitmap.width);
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(bitmap.width * scale));
      canvas.height = Math.max(1, Math.round(bitmap.height * scale));
      const context = canvas.getContext('2d');
      if (!context) throw new Error('no 2d context');
      context.imageSmoothingQuality = 'high';
      context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
      const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/png'));
      canvas.width = 0;
      canvas.height = 0;
      if (!blob) throw new Error('no copy');
      return blob;
    } finally {
      bitmap.close();
    }
  },
  toUrl: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

let shared: SmallPictures | null = null;
/** The window's copies. */
export function smallPictures(): SmallPictures {
  shared ??= new SmallPictures(webViewMaker);
  return shared;
}

/** Replaces the window's copies (tests). */
export function setSmallPicturesForTest(pictures: SmallPictures | null): void {
  shared = pictures;
}

/** Where a picture is drawn. In a list many boxes draw at once: each is drawn from a copy
 *  its width, and draws nothing while the copy is made (all drawing their full pictures
 *  at once would hold them all). A console monitor must never go blank on a take: it
 *  draws another copy of the picture, or the picture itself, while its copy is made; and
 *  every monitor, whatever its size,
 *  draws the one copy MONITOR_COPY_WIDTH wide, so the console holds one copy per picture
 *  and keeps it, rather than one per monitor and size. */
export type PictureUse = 'list' | 'monitor';

/** The width in pixels of the copy a console monitor draws. */
export const MONITOR_COPY_WIDTH = 640;

/**
 * The address to draw the picture at `url` with in a box `boxWidth` CSS pixels wide
 * (undefined: the full picture): a small copy once it is made, the empty text (a list) or
 * the picture itself (a monitor) while it is being made, the picture itself for a large
 * box in a list or when no copy can be made.
 */
export function usePictureFor(url: string, boxWidth: number | undefined, use: PictureUse = 'list'): string {
  const width =
    boxWidth === undefined || !url
      ? null
      : use === 'monitor'
        ? MONITOR_COPY_WIDTH
        : copyWidth(boxWidth, window.devicePixelRatio || 1);
  const known = width === null ? undefined : smallPictures().peek(url, width);
  const [made, setMade] = useState<{ key: string; url: string } | null>(null);
  const key = `${width}|${url}`;
  useEffect(() => {
    if (width === null) return;
    let current = true;
    void smallPictures()
      .get(url, width)
      .then((copy) => {
        if (current) setMade({ key, url: copy ?? url });
      });
    return () => {
      current = false;
    };
  }, [url, width, key]);
  if (width === null) return url;
  if (known) return 'url' in known ? known.url : url;
  if (made?.key === key) return made.url;
  // A monitor draws, while its copy is made, a list's copy of the picture when there is
  // one (a take from a deck's slide list), else the picture itself.
  return use === 'monitor' ? (smallPictures().anyCopy(url) ?? url) : '';
}
