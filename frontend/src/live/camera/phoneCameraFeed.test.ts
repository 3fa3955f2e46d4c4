import { waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PhoneCameraStats, PhoneConnectionState } from '../../store/cameraSlice';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { openPhoneCameraFeed, RETRY_DELAYS_MS, type PhoneCameraFeed } from './phoneCameraFeed';
import { phoneCameraPictureOf } from './phoneCameraPicture';
import { frameBytes, installFakeDecoding, installFakeFeedServer } from '../../test/camera/phoneCameraFeedFakes';

const BASE = 'http://127.0.0.1:40123/0123abcd/';
const ID = 'phone-camera-a/b';

let feed: PhoneCameraFeed | null = null;

function open() {
  const states: PhoneConnectionState[] = [];
  const stats: PhoneCameraStats[] = [];
  feed = openPhoneCameraFeed(ID, { state: (state) => states.push(state), stats: (figures) => stats.push(figures) });
  return { feed, states, stats };
}

// vi.waitFor with a bound a busy machine never reaches; it returns once the check passes.
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 15_000 });

beforeEach(() => {
  installFakeBackend({ 'plugin:media|base_url': BASE });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  feed?.stop();
  feed = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('phone camera feed', () => {
  it('decodes from the first keyframe, paints each frame, and ends when the server ends the response', async () => {
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    const { states } = open();
    expect(states).toEqual(['connecting']);
    await waitFor(() => expect(server.responses).toHaveLength(1));
    const response = server.responses[0]!;
    expect(response.url).toBe(`${BASE}~phone-camera/phone-camera-a%2Fb`);

    // Two deltas before the first keyframe cannot be decoded: they are skipped.
    const bytes = [frameBytes(false, 1), frameBytes(false, 2), frameBytes(true, 3), frameBytes(false, 4)];
    const all = new Uint8Array(bytes.reduce((sum, part) => sum + part.length, 0));
    bytes.reduce((at, part) => (all.set(part, at), at + part.length), 0);
    response.send(all.subarray(0, 150));
    response.send(all.subarray(150));
    await waitFor(() => expect(media.drawn).toHaveLength(2));
    expect(media.decoders).toHaveLength(1);
    expect(media.decoders[0]!.chunks.map((chunk) => [chunk.type, chunk.timestamp, chunk.byteLength])).toEqual([
      ['key', 3, 100],
      ['delta', 4, 100],
    ]);
    expect(media.drawn.every((frame) => frame.closed)).toBe(true);
    expect(states).toEqual(['connecting', 'connected']);
    expect(feed!.stream).toBe(media.streams[0]);

    response.end();
    await waitFor(() => expect(states).toEqual(['connecting', 'connected', 'disconnected']));
  });

  it('stop() aborts the read, closes the decoder, stops the tracks and reports nothing more', async () => {
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    const { states } = open();
    await waitFor(() => expect(server.responses).toHaveLength(1));
    server.responses[0]!.send(frameBytes(true, 1));
    await waitFor(() => expect(states).toEqual(['connecting', 'connected']));

    feed!.stop();
    expect(server.responses[0]!.signal.aborted).toBe(true);
    expect(media.decoders[0]!.state).toBe('closed');
    expect(media.streams[0]!.track.stopped).toBe(true);
    await flush();
    expect(states).toEqual(['connecting', 'connected']);
    expect(server.fetch).toHaveBeenCalledTimes(1);
  });

  it('offers its canvas to the views: painted once a frame is, each painting told to whoever listens', async () => {
    installFakeDecoding();
    const server = installFakeFeedServer();
    const { feed } = open();
    const picture = phoneCameraPictureOf(feed.stream)!;
    expect(picture.painted()).toBe(false);
    const told: boolean[] = [];
    const forget = picture.onPaint(() => told.push(picture.painted()));
    await waitFor(() => expect(server.responses).toHaveLength(1));
    server.responses[0]!.send(frameBytes(true, 1));
    await waitFor(() => expect(told).toEqual([true]));
    expect(picture.canvas.width).toBe(640);

    forget();
    const again: number[] = [];
    picture.onPaint(() => again.push(1));
    server.responses[0]!.send(frameBytes(false, 2));
    await waitFor(() => expect(again).toEqual([1]));
    expect(told).toEqual([true]);
  });

  it('starts its stream from an empty canvas, so a video of it has no picture before the first frame', async () => {
    // A canvas of the default 300 × 150 reached the videos as a black picture of that size,
    // which a view took for the camera's and showed until the next frame came.
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    const { feed } = open();
    expect(media.capturedSizes).toEqual([{ width: 0, height: 0 }]);
    await waitFor(() => expect(server.responses).toHaveLength(1));
    server.responses[0]!.send(frameBytes(true, 1));
    await waitFor(() => expect(media.drawn).toHaveLength(1));
    const { canvas } = phoneCameraPictureOf(feed.stream)!;
    expect([canvas.width, canvas.height]).toEqual([640, 360]);
  });

  it('after a decoder error reads the camera again, so the program asks the phone for a keyframe', async () => {
    const media = installFakeDecoding();
    const server = installFakeFeedServer();
    const { states } = open();
    await waitFor(() => expect(server.responses).toHaveLength(1));
    const response = server.responses[0]!;
    response.send(frameBytes(true, 1));
    await waitFor(() => expect(media.drawn).toHaveLength(1));
    media.decoders[0]!.fail();
    // A phone sends keyframes only when asked: waiting on this response could wait for ever.
    response.send(frameBytes(false, 2));
    await waitFor(() => expect(server.responses).toHaveLength(2));
    const again = server.responses[1]!;
    again.send(frameBytes(true, 3));
    again.send(frameBytes(false, 4));
    await waitFor(() => expect(media.drawn).toHaveLength(3));
    expect(media.decoders).toHaveLength(2);
    expect(media.decoders[1]!.chunks.map((chunk) => chunk.timestamp)).toEqual([3, 4]);
    expect(states).toEqual(['connecting', 'connected']);
  });

  it.each<[string, Array<'live' | number | 'network'>, (send: (bytes: Uint8Array) => void) => void]>([
    ['no such camera (404)', [404], () => {}],
    ['a server error', [500], () => {}],
    ['a network failure', ['network'], () => {}],
    ['a frame longer than any camera sends', ['live'], (send) => send(frameBytes(true, 1, 0).fill(0xff, 0, 4))],
  ])('%s fails, and the feed asks again until a frame is painted', async (_name, answers, breakIt) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const media = installFakeDecoding();
    const server = installFakeFeedServer([...answers]);
    const { states } = open();
    if (answers[0] === 'live') {
      await eventually(() => expect(server.responses).toHaveLength(1));
      breakIt((bytes) => server.responses[0]!.send(bytes));
    }
    await eventually(() => expect(states).toEqual(['connecting', 'failed']));
    if (answers[0] === 'live') expect(server.responses[0]!.cancelled).toBe(true);
    await vi.advanceTimersByTimeAsync(RETRY_DELAYS_MS[0]!);
    await eventually(() => expect(server.fetch).toHaveBeenCalledTimes(2));
    const retry = server.responses.at(-1)!;
    retry.send(frameBytes(true, 1));
    await eventually(() => expect(states).toEqual(['connecting', 'failed', 'connected']));
    expect(media.drawn).toHaveLength(1);
  });

  it('reports its figures once a second: size and rate from the frames, bit rate from the bytes', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installFakeDecoding();
    const server = installFakeFeedServer();
    const { states, stats } = open();
    await eventually(() => expect(server.responses).toHaveLength(1));
    server.responses[0]!.send(frameBytes(true, 1, 5000));
    await eventually(() => expect(states).toContain('connected'));
    await vi.advanceTimersByTimeAsync(1000);
    const figures = stats.at(-1)!;
    expect(figures).toMatchObject({ rttMs: null, jitterMs: null, packetsLost: null, width: 640, height: 360 });
    expect(figures.fps).toBeGreaterThan(0);
    expect(figures.bitrateKbps).toBeGreaterThan(0);
  });
});
