// Test stand-ins for what a phone camera feed uses: the media server's endless response (a
// body the test writes frames into), a WebCodecs decoder that "decodes" each chunk into a
// frame of a set size, and the canvas's drawing and captured stream.
import { vi } from 'vitest';
import { FRAME_HEADER_BYTES } from '../../live/camera/phoneCameraFrames';
import { asStream, FakeStream } from './fakeMedia';

/** The bytes of one frame as the media server sends it. */
export function frameBytes(keyframe: boolean, timestampUs: number, payloadLength = 100): Uint8Array {
  const bytes = new Uint8Array(FRAME_HEADER_BYTES + payloadLength);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, payloadLength);
  view.setUint8(4, keyframe ? 1 : 0);
  view.setBigUint64(8, BigInt(timestampUs));
  return bytes;
}

export class FakeVideoFrame {
  closed = false;
  constructor(
    readonly displayWidth: number,
    readonly displayHeight: number,
    readonly timestamp: number,
  ) {}
  close(): void {
    this.closed = true;
  }
}

export class FakeEncodedVideoChunk {
  readonly type: 'key' | 'delta';
  readonly timestamp: number;
  readonly byteLength: number;
  constructor(init: { type: 'key' | 'delta'; timestamp: number; data: Uint8Array }) {
    this.type = init.type;
    this.timestamp = init.timestamp;
    this.byteLength = init.data.byteLength;
  }
}

export class FakeVideoDecoder {
  static instances: FakeVideoDecoder[] = [];
  static frameSize = { width: 640, height: 360 };
  state: 'unconfigured' | 'configured' | 'closed' = 'unconfigured';
  decodeQueueSize = 0;
  chunks: FakeEncodedVideoChunk[] = [];
  frames: FakeVideoFrame[] = [];
  constructor(private readonly init: { output: (frame: FakeVideoFrame) => void; error: (error: Error) => void }) {
    FakeVideoDecoder.instances.push(this);
  }
  configure(config: { codec: string }): void {
    if (config.codec !== 'vp8') throw new Error(`unexpected codec ${config.codec}`);
    this.state = 'configured';
  }
  decode(chunk: FakeEncodedVideoChunk): void {
    if (this.state !== 'configured') throw new Error('decode on a decoder that is not configured');
    if (this.chunks.length === 0 && chunk.type !== 'key') throw new Error('the first chunk must be a keyframe');
    this.chunks.push(chunk);
    // A real decoder answers later, never inside decode().
    queueMicrotask(() => {
      if (this.state !== 'configured') return;
      const frame = new FakeVideoFrame(
        FakeVideoDecoder.frameSize.width,
        FakeVideoDecoder.frameSize.height,
        chunk.timestamp,
      );
      this.frames.push(frame);
      this.init.output(frame);
    });
  }
  /** The decoder fails as a real one does: it closes, then reports. */
  fail(): void {
    this.state = 'closed';
    this.init.error(new Error('corrupt frame'));
  }
  close(): void {
    this.state = 'closed';
  }
}

/** One response of the media server: the test writes bytes into it and ends it. */
export interface FakeResponse {
  url: string;
  signal: AbortSignal;
  send(bytes: Uint8Array): void;
  end(): void;
  cancelled: boolean;
}

/** A fetch whose answers the test scripts: a status, a network failure, or a live body. */
export function installFakeFeedServer(answers: Array<'live' | number | 'network'> = []) {
  const responses: FakeResponse[] = [];
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    const answer = answers.shift() ?? 'live';
    if (answer === 'network') throw new TypeError('Load failed');
    if (typeof answer === 'number') return { status: answer, ok: answer >= 200 && answer < 300, body: null };
    const signal = init.signal!;
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const response: FakeResponse = {
      url,
      signal,
      cancelled: false,
      send: (bytes) => controller.enqueue(bytes),
      end: () => controller.close(),
    };
    const body = new ReadableStream<Uint8Array>({
      start(control) {
        controller = control;
      },
      cancel() {
        response.cancelled = true;
      },
    });
    signal.addEventListener('abort', () => controller.error(new DOMException('Aborted', 'AbortError')));
    responses.push(response);
    return { status: 200, ok: true, body };
  });
  vi.stubGlobal('fetch', fetch);
  return { fetch, responses };
}

/** WebCodecs and the canvas as the feed uses them; `drawn` lists every frame the feed painted. */
export function installFakeDecoding() {
  FakeVideoDecoder.instances = [];
  vi.stubGlobal('VideoDecoder', FakeVideoDecoder);
  vi.stubGlobal('EncodedVideoChunk', FakeEncodedVideoChunk);
  const drawn: FakeVideoFrame[] = [];
  const streams: FakeStream[] = [];
  // The canvas's size when each stream was captured: the picture a video of the stream shows
  // before the feed paints anything.
  const capturedSizes: Array<{ width: number; height: number }> = [];
  // Only the feed's own paintings: a view's copy of the feed's canvas is no decoded frame.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () =>
      ({
        drawImage: (frame: unknown) => {
          if (frame instanceof FakeVideoFrame) drawn.push(frame);
        },
      }) as unknown as CanvasRenderingContext2D,
  );
  Object.defineProperty(HTMLCanvasElement.prototype, 'captureStream', {
    configurable: true,
    value(this: HTMLCanvasElement) {
      const stream = new FakeStream();
      streams.push(stream);
      capturedSizes.push({ width: this.width, height: this.height });
      return asStream(stream);
    },
  });
  return { drawn, streams, capturedSizes, decoders: FakeVideoDecoder.instances };
}
