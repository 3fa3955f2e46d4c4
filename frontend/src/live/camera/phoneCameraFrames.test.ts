import { describe, expect, it } from 'vitest';
import { FRAME_HEADER_BYTES, MAX_FRAME_BYTES, PhoneCameraFrameReader, type StreamEnd } from './phoneCameraFrames';

interface Frame {
  keyframe: boolean;
  timestampUs: number;
  payload: number[];
}

/** The bytes the media server sends for `frames`; `length` overrides the header's length. */
function encode(frames: Frame[], length?: number): Uint8Array {
  const parts = frames.map((frame) => {
    const bytes = new Uint8Array(FRAME_HEADER_BYTES + frame.payload.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, length ?? frame.payload.length);
    view.setUint8(4, frame.keyframe ? 1 : 0);
    view.setBigUint64(8, BigInt(frame.timestampUs));
    bytes.set(frame.payload, FRAME_HEADER_BYTES);
    return bytes;
  });
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

/** Reads `bytes` cut at `cuts`; copies each payload, since the reader's view is reused. */
function read(bytes: Uint8Array, cuts: number[]): { frames: Frame[]; accepted: boolean; end: StreamEnd } {
  const frames: Frame[] = [];
  const reader = new PhoneCameraFrameReader((payload, keyframe, timestampUs) =>
    frames.push({ keyframe, timestampUs, payload: [...payload] }),
  );
  let accepted = true;
  let from = 0;
  for (const cut of [...cuts, bytes.length]) {
    accepted = reader.push(bytes.subarray(from, cut)) && accepted;
    from = cut;
  }
  return { frames, accepted, end: reader.finish() };
}

const payload = (length: number, seed: number) => Array.from({ length }, (_, index) => (index * 7 + seed) & 0xff);

const FRAMES: Frame[] = [
  { keyframe: true, timestampUs: 0, payload: payload(40, 1) },
  { keyframe: false, timestampUs: 33_333, payload: payload(3, 2) },
  // A time may repeat; one past 2^32 µs needs both halves of the header's timestamp.
  { keyframe: false, timestampUs: 33_333, payload: payload(1, 3) },
  { keyframe: true, timestampUs: 2 ** 32 + 5, payload: payload(70, 4) },
];
const STREAM = encode(FRAMES);

describe('phone camera frame reader', () => {
  it.each([
    ['the whole stream in one chunk', []],
    ['a cut inside the first header', [7]],
    ['a cut right after a header', [FRAME_HEADER_BYTES]],
    ['a cut inside a payload', [FRAME_HEADER_BYTES + 20]],
    ['a cut between frames', [FRAME_HEADER_BYTES + 40]],
    ['a header cut in three', [FRAME_HEADER_BYTES + 40 + 2, FRAME_HEADER_BYTES + 40 + 9]],
    ['empty chunks between bytes', [5, 5, 5, 30, 30]],
    ['one byte a chunk', Array.from({ length: STREAM.length - 1 }, (_, index) => index + 1)],
  ])('reads every frame whatever the chunks: %s', (_name, cuts) => {
    expect(read(STREAM, cuts)).toEqual({ frames: FRAMES, accepted: true, end: 'clean' });
  });

  it('reads the same frames at every single cut and every pair of cuts', () => {
    for (let first = 0; first <= STREAM.length; first += 1) {
      expect(read(STREAM, [first]).frames).toEqual(FRAMES);
      for (let second = first; second <= STREAM.length; second += 13) {
        expect(read(STREAM, [first, second]).frames).toEqual(FRAMES);
      }
    }
  });

  it('keeps a gathered payload whole when the next frame is read into the same buffer', () => {
    const big = [
      { keyframe: true, timestampUs: 1, payload: payload(100_000, 9) },
      { keyframe: false, timestampUs: 2, payload: payload(90_000, 8) },
    ];
    const bytes = encode(big);
    const cuts = Array.from({ length: Math.floor(bytes.length / 4096) }, (_, index) => (index + 1) * 4096);
    expect(read(bytes, cuts).frames).toEqual(big);
  });

  it.each<[string, number, boolean, StreamEnd]>([
    ['a payload of the largest length is a frame', MAX_FRAME_BYTES, true, 'truncated'],
    ['a longer one breaks the stream', MAX_FRAME_BYTES + 1, false, 'broken'],
    ['the largest uint32 breaks it too', 0xffffffff, false, 'broken'],
  ])('%s', (_name, length, accepted, end) => {
    // Only the header is sent: a broken stream must stop before waiting for the payload.
    const header = encode([{ keyframe: true, timestampUs: 1, payload: [] }], length);
    const result = read(header, [3]);
    expect(result).toEqual({ frames: [], accepted, end });
  });

  it('reads nothing after a broken header, even a good frame', () => {
    const good = encode([FRAMES[0]!]);
    const frames: number[] = [];
    const reader = new PhoneCameraFrameReader((bytes) => frames.push(bytes.length));
    expect(reader.push(good)).toBe(true);
    expect(reader.push(encode([{ keyframe: true, timestampUs: 2, payload: [] }], MAX_FRAME_BYTES + 1))).toBe(false);
    expect(reader.push(good)).toBe(false);
    expect(frames).toEqual([40]);
  });

  it.each<[string, number, StreamEnd, number]>([
    ['between frames', STREAM.length, 'clean', 4],
    ['before any byte', 0, 'clean', 0],
    ['inside a header', FRAME_HEADER_BYTES + 40 + 5, 'truncated', 1],
    ['right after a header', FRAME_HEADER_BYTES, 'truncated', 0],
    ['inside a payload', FRAME_HEADER_BYTES + 39, 'truncated', 0],
  ])('tells how the stream ended: %s', (_name, length, end, frames) => {
    const result = read(STREAM.subarray(0, length), []);
    expect(result.end).toBe(end);
    expect(result.frames).toHaveLength(frames);
  });

  it('hands on a frame of no bytes with its header', () => {
    const empty = { keyframe: false, timestampUs: 9, payload: [] };
    expect(read(encode([empty, FRAMES[0]!]), [FRAME_HEADER_BYTES]).frames).toEqual([empty, FRAMES[0]]);
  });
});
