import { describe, expect, it } from 'vitest';
import type { RemoteEvent } from '../generated/contract';
import { orientationOf } from './camera';
import { CAM, flush, harness } from '../test/companion/cameraFakes';
import { failureSentence } from './CameraScreen';
import { translator } from './texts';

function event(kind: string, payload: Record<string, unknown>): RemoteEvent {
  return { kind, revision: 3, timestamp: 1, payload } as unknown as RemoteEvent;
}

describe('camera session', () => {
  it('opens the rear camera, registers it and sends the offer and candidates for it, with no STUN or TURN', async () => {
    const { session, peers, constraints, calls, sent } = harness();
    await session.start();
    const peer = peers[0];
    peer.onicecandidate?.({
      candidate: { candidate: 'candidate:2 1 udp 1 10.0.0.5 5002 typ host', sdpMid: '0', sdpMLineIndex: 0 },
    });
    // The server refuses a candidate without its media line; none such is sent.
    peer.onicecandidate?.({
      candidate: { candidate: 'candidate:3 1 udp 1 10.0.0.5 5004 typ host', sdpMid: null, sdpMLineIndex: null },
    });
    peer.onicecandidate?.({ candidate: null });

    expect((constraints[0].video as MediaTrackConstraints).facingMode).toEqual({ ideal: 'environment' });
    expect(constraints[0].audio).toBe(false);
    expect(peer.configuration).toEqual({ iceServers: [] });
    expect(peer.transceivers[0].direction).toBe('sendonly');
    expect(calls.map((c) => c.method)).toEqual(['camera.start', 'camera.offer', 'camera.ice', 'camera.ice']);
    expect(sent('camera.start')[0]).toEqual({
      device_id: CAM,
      device_name: 'Pat’s phone',
      facing_mode: 'environment',
      orientation: 'landscape',
    });
    expect(sent('camera.offer')[0]).toEqual({ sdp: 'v=0 offer', device_id: CAM, target: 'operator' });
    expect(sent('camera.ice')).toEqual([
      {
        candidate: 'candidate:1 1 udp 1 10.0.0.5 5000 typ host',
        sdp_mid: '0',
        sdp_m_line_index: 0,
        device_id: CAM,
        target: 'operator',
      },
      {
        candidate: 'candidate:2 1 udp 1 10.0.0.5 5002 typ host',
        sdp_mid: '0',
        sdp_m_line_index: 0,
        device_id: CAM,
        target: 'operator',
      },
    ]);
    expect(session.getState().phase).toBe('connecting');
    peer.connect('connected');
    expect(session.getState().phase).toBe('live');
  });

  it('applies the answer and candidates of this camera only, once, with early candidates held for the answer', async () => {
    const { session, peers } = harness();
    await session.start();
    const peer = peers[0];
    const ice = (device_id: string, candidate: string) =>
      event('camera.ice', { candidate, device_id, sdp_m_line_index: 0, sdp_mid: '0', target: 'operator' });

    session.handleEvent(ice(CAM, 'early'));
    session.handleEvent(event('camera.answer', { device_id: 'cam-other', sdp: 'foreign', target: 'operator' }));
    session.handleEvent(ice('cam-other', 'foreign'));
    expect(peer.remote).toEqual([]);
    expect(peer.added).toEqual([]);

    session.handleEvent(event('camera.answer', { device_id: CAM, sdp: 'v=0 answer', target: 'operator' }));
    session.handleEvent(event('camera.answer', { device_id: CAM, sdp: 'second', target: 'operator' }));
    await flush();
    session.handleEvent(ice(CAM, 'late'));
    session.handleEvent(ice(CAM, ''));
    expect(peer.remote).toEqual(['v=0 answer']);
    expect(peer.added.map((c) => c.candidate)).toEqual(['early', 'late']);
    expect(peer.added[0]).toEqual({ candidate: 'early', sdpMid: '0', sdpMLineIndex: 0 });
  });

  it('stops on leaving: camera.stop for its id, the peer closed and the camera released; nothing after', async () => {
    const { session, peers, track, sent } = harness();
    await session.start();
    session.stop();
    expect(sent('camera.stop')).toEqual([{ device_id: CAM }]);
    expect(peers[0].closed).toBe(true);
    expect(track.stopped).toBe(true);
    expect(session.getState()).toMatchObject({ phase: 'idle', stream: null, failure: null });
    // A late answer of the stopped run changes nothing; a second stop sends nothing.
    session.handleEvent(event('camera.answer', { device_id: CAM, sdp: 'late', target: 'operator' }));
    session.stop();
    expect(peers[0].remote).toEqual([]);
    expect(sent('camera.stop')).toHaveLength(1);
  });

  it('a camera stopped while the console registers it is withdrawn once registered, unless started again', async () => {
    const left = harness({ hold: 'camera.start' });
    const starting = left.session.start();
    await flush();
    left.session.stop();
    expect(left.sent('camera.stop')).toEqual([]);
    left.release();
    await starting;
    expect(left.sent('camera.stop')).toEqual([{ device_id: CAM }]);
    expect(left.peers).toEqual([]);

    const again = harness({ hold: 'camera.start' });
    const first = again.session.start();
    await flush();
    again.session.stop();
    const second = again.session.start();
    await flush();
    again.release();
    await Promise.all([first, second]);
    expect(again.sent('camera.stop')).toEqual([]);
    expect(again.session.getState().phase).toBe('connecting');
  });

  it.each([
    ['NotAllowedError', 'denied', 'cameraDenied'],
    ['NotFoundError', 'noCamera', 'cameraMissing'],
    ['NotReadableError', 'busy', 'cameraBusy'],
    ['TypeError', 'unsupported', 'cameraUnsupported'],
  ] as const)(
    'a camera that will not open (%s) is a sentence, and the console hears nothing',
    async (name, kind, key) => {
      const error = Object.assign(new Error('x'), { name });
      const { session, calls, peers } = harness({ media: error });
      await session.start();
      const state = session.getState();
      expect(state.phase).toBe('failed');
      expect(state.failure).toEqual({ kind });
      expect(calls).toEqual([]);
      expect(peers).toEqual([]);
      for (const language of ['en', 'es', 'fr'] as const) {
        const t = translator(language);
        expect(failureSentence(t, state.failure!)).toBe(t(key));
      }
      expect(failureSentence(translator('es'), state.failure!)).not.toBe(
        failureSentence(translator('en'), state.failure!),
      );
    },
  );

  it('a refused camera.start releases the camera and shows the refusal; a refused offer withdraws the camera', async () => {
    const refusedStart = harness({ refuse: 'camera.start' });
    await refusedStart.session.start();
    expect(refusedStart.session.getState().failure).toEqual({ kind: 'refused', code: 'forbidden', message: 'nope' });
    expect(refusedStart.track.stopped).toBe(true);
    expect(refusedStart.peers).toEqual([]);
    expect(refusedStart.sent('camera.stop')).toEqual([]);
    expect(failureSentence(translator('fr'), refusedStart.session.getState().failure!)).toBe(
      translator('fr')('cameraForbidden'),
    );

    const refusedOffer = harness({ refuse: 'camera.offer' });
    await refusedOffer.session.start();
    expect(refusedOffer.session.getState().phase).toBe('failed');
    expect(refusedOffer.sent('camera.stop')).toEqual([{ device_id: CAM }]);
    expect(refusedOffer.peers[0].closed).toBe(true);
  });

  it('offers the torch only when the camera lists it, and the console can switch it', async () => {
    const without = harness();
    await without.session.start();
    expect(without.session.getState().torchAvailable).toBe(false);
    await without.session.setTorch(true);
    without.session.handleEvent(event('camera.presentation', { device_id: CAM, presentation: { torch: true } }));
    await flush();
    expect(without.track.applied).toEqual([]);

    const lit = harness({ torch: true });
    await lit.session.start();
    expect(lit.session.getState().torchAvailable).toBe(true);
    await lit.session.setTorch(true);
    expect(lit.session.getState().torchOn).toBe(true);
    lit.session.handleEvent(
      event('camera.presentation', { device_id: CAM, presentation: { torch: false, revision: 1 } }),
    );
    await flush();
    expect(lit.track.applied.map((c) => c.advanced)).toEqual([[{ torch: true }]]);
    lit.session.handleEvent(
      event('camera.presentation', { device_id: CAM, presentation: { torch: true, revision: 2 } }),
    );
    await flush();
    // Each change keeps the capture profile: the browser replaces the whole constraint set.
    expect(lit.track.applied.map((c) => c.advanced)).toEqual([[{ torch: true }], [{ torch: true }]]);
    expect(lit.track.applied[1].width).toEqual({ ideal: 1920 });
  });

  it('applies the newest presentation of this camera: look, quality; an older round or another camera changes nothing', async () => {
    const { session, peers, track } = harness();
    await session.start();
    const present = (device_id: string, presentation: unknown) =>
      session.handleEvent(event('camera.presentation', { device_id, presentation }));
    present(CAM, { orientation: 'portrait', mirror: true, guides: true, quality: 'low', revision: 5 });
    expect(session.getState().presentation).toEqual({
      orientation: 'portrait',
      mirror: true,
      guides: true,
      torch: false,
      quality: 'low',
    });
    expect(peers[0].parameters.encodings[0].maxBitrate).toBe(2_500_000);
    expect(track.applied).toEqual([{ width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30 } }]);
    present(CAM, { orientation: 'landscape', revision: 4 });
    present('cam-other', { orientation: 'landscape', revision: 9 });
    expect(session.getState().presentation.orientation).toBe('portrait');
    present(CAM, { orientation: 'sideways', quality: 'ultra', revision: 6 });
    expect(session.getState().presentation).toMatchObject({ orientation: null, quality: 'balanced', mirror: false });
  });

  it('turns to the front camera: chosen before starting, or swapped into the running connection', async () => {
    const before = harness();
    await before.session.switchFacing();
    await before.session.start();
    expect((before.constraints[0].video as MediaTrackConstraints).facingMode).toEqual({ ideal: 'user' });
    expect(before.sent('camera.start')[0].facing_mode).toBe('user');

    const running = harness();
    await running.session.start();
    await running.session.switchFacing();
    expect((running.constraints[1].video as MediaTrackConstraints).facingMode).toEqual({ ideal: 'user' });
    expect(running.track.stopped).toBe(true);
    expect(running.peers[0].replaced).toEqual([running.tracks[1]]);
    expect(running.peers).toHaveLength(1);
    expect(running.sent('camera.start').map((p) => p.facing_mode)).toEqual(['environment', 'user']);
    expect(running.session.getState().phase).toBe('connecting');
  });

  it('a dropped connection stops the camera with a sentence and sends nothing', async () => {
    const { session, peers, sent } = harness();
    await session.start();
    session.disconnected();
    expect(session.getState().failure).toEqual({ kind: 'lost' });
    expect(peers[0].closed).toBe(true);
    expect(sent('camera.stop')).toEqual([]);
  });
});

describe('orientation of the screen', () => {
  it.each([
    ['portrait-primary', undefined, 'portrait'],
    ['portrait-secondary', undefined, 'portrait-180'],
    ['landscape-primary', undefined, 'landscape'],
    ['landscape-secondary', undefined, 'landscape-180'],
    [undefined, 90, 'landscape'],
    [undefined, -90, 'landscape-180'],
    [undefined, undefined, 'portrait'],
  ])('%s / %s → %s', (type, angle, expected) => {
    expect(orientationOf(type, angle)).toBe(expected);
  });
});
