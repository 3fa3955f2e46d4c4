// Cuts a phone camera's byte stream from the media server into frames. Each frame is a
// 16-byte header (payload length as a big-endian uint32, a flags byte whose bit 0 marks a
// keyframe, three zero bytes, the timestamp in microseconds as a big-endian uint64) and
// then the payload, however the network split the bytes into chunks. Pure: no I/O, no
// clock; one reader per response.
//
// The stream runs at video rate, so the reader allocates nothing per frame but a view: a
// payload inside one chunk is handed on as a view of that chunk, and only a payload split
// across chunks is gathered, into one buffer kept for the whole stream.

export const FRAME_HEADER_BYTES = 16;
/** A longer payload is no frame of a camera: the stream is broken (out of step). */
export const MAX_FRAME_BYTES = 4 * 1024 * 1024;
const KEYFRAME_FLAG = 0x01;
const TWO_TO_32 = 2 ** 32;

/** Receives each frame; `payload` is valid only during the call (its bytes are reused). */
export type FrameSink = (payload: Uint8Array, keyframe: boolean, timestampUs: number) => void;

/** How a stream ended: between frames, inside one, or broken by a header out of bounds. */
export type StreamEnd = 'clean' | 'truncated' | 'broken';

export class PhoneCameraFrameReader {
  private readonly header = new Uint8Array(FRAME_HEADER_BYTES);
  private headerFill = 0;
  // The frame being read once its header is complete: -1 while reading a header.
  private payloadLength = -1;
  private keyframe = false;
  private timestampUs = 0;
  private gathered = new Uint8Array(0);
  private gatheredFill = 0;
  private broken = false;

  constructor(private readonly sink: FrameSink) {}

  /** Reads one chunk, handing on every frame it completes. False once the stream is broken:
   *  nothing more is read from it. */
  push(chunk: Uint8Array): boolean {
    if (this.broken) return false;
    let at = 0;
    const end = chunk.length;
    while (at < end) {
      if (this.payloadLength < 0) {
        if (this.headerFill === 0 && end - at >= FRAME_HEADER_BYTES) {
          if (!this.readHeader(chunk, at)) return false;
          at += FRAME_HEADER_BYTES;
        } else {
          const take = Math.min(FRAME_HEADER_BYTES - this.headerFill, end - at);
          this.header.set(chunk.subarray(at, at + take), this.headerFill);
          this.headerFill += take;
          at += take;
          if (this.headerFill < FRAME_HEADER_BYTES) break;
          this.headerFill = 0;
          if (!this.readHeader(this.header, 0)) return false;
        }
        if (this.payloadLength === 0) this.emit(chunk.subarray(at, at));
        continue;
      }
      const missing = this.payloadLength - this.gatheredFill;
      if (this.gatheredFill === 0 && end - at >= missing) {
        this.emit(chunk.subarray(at, at + missing));
        at += missing;
        continue;
      }
      const take = Math.min(missing, end - at);
      this.ensureGathered(this.payloadLength);
      this.gathered.set(chunk.subarray(at, at + take), this.gatheredFill);
      this.gatheredFill += take;
      at += take;
      if (this.gatheredFill === this.payloadLength) {
        this.gatheredFill = 0;
        this.emit(this.gathered.subarray(0, this.payloadLength));
      }
    }
    return true;
  }

  /** The response finished: how the stream ended. */
  finish(): StreamEnd {
    if (this.broken) return 'broken';
    return this.headerFill === 0 && this.payloadLength < 0 ? 'clean' : 'truncated';
  }

  private readHeader(bytes: Uint8Array, at: number): boolean {
    const length = ((bytes[at]! << 24) | (bytes[at + 1]! << 16) | (bytes[at + 2]! << 8) | bytes[at + 3]!) >>> 0;
    if (length > MAX_FRAME_BYTES) {
      this.broken = true;
      return false;
    }
    const high = ((bytes[at + 8]! << 24) | (bytes[at + 9]! << 16) | (bytes[at + 10]! << 8) | bytes[at + 11]!) >>> 0;
    const low = ((bytes[at + 12]! << 24) | (bytes[at + 13]! << 16) | (bytes[at + 14]! << 8) | bytes[at + 15]!) >>> 0;
    this.payloadLength = length;
    this.keyframe = (bytes[at + 4]! & KEYFRAME_FLAG) !== 0;
    this.timestampUs = high * TWO_TO_32 + low;
    return true;
  }

  private emit(payload: Uint8Array): void {
    this.payloadLength = -1;
    this.sink(payload, this.keyframe, this.timestampUs);
  }

  // Grows by doubling, so a stream of similar frames settles on one buffer.
  private ensureGathered(length: number): void {
    if (this.gathered.length >= length) return;
    let size = Math.max(this.gathered.length, 64 * 1024);
    while (size < length) size *= 2;
    const grown = new Uint8Array(Math.min(size, MAX_FRAME_BYTES));
    grown.set(this.gathered.subarray(0, this.gatheredFill));
    this.gathered = grown;
  }
}
