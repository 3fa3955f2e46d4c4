// Fakes of the browser's camera and peer connection, and a camera session over
// them whose server calls are recorded, for the camera mode's tests.
import type { CameraDeps, IceLike, PeerLike } from '../../companion/camera';
import { CameraSession } from '../../companion/camera';
import { CommandError } from '../../companion/client';

export const CAM = 'cam-dev1';

export class FakeTrack {
  stopped = false;
  applied: MediaTrackConstraints[] = [];
  constructor(private readonly torch = false) {}
  stop() {
    this.stopped = true;
  }
  getCapabilities() {
    return this.torch ? { torch: true } : {};
  }
  applyConstraints(constraints: MediaTrackConstraints) {
    this.applied.push(constraints);
    return Promise.resolve();
  }
}

export function fakeStream(track: FakeTrack): MediaStream {
  return { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
}

export class FakePeer implements PeerLike {
  onicecandidate: ((event: { candidate: IceLike | null }) => void) | null = null;
  onconnectionstatechange: (() => void) | null = null;
  connectionState = 'new';
  signalingState = 'stable';
  closed = false;
  remote: string[] = [];
  added: IceLike[] = [];
  parameters = { encodings: [{}] } as unknown as RTCRtpSendParameters;
  transceivers: RTCRtpTransceiverInit[] = [];
  replaced: (MediaStreamTrack | null)[] = [];
  constructor(readonly configuration: RTCConfiguration) {}
  addTransceiver(_track: MediaStreamTrack, init: RTCRtpTransceiverInit) {
    this.transceivers.push(init);
    return {
      sender: {
        replaceTrack: (track: MediaStreamTrack | null) => {
          this.replaced.push(track);
          return Promise.resolve();
        },
        getParameters: () => this.parameters,
        setParameters: (p: RTCRtpSendParameters) => {
          this.parameters = p;
          return Promise.resolve();
        },
      },
    };
  }
  createOffer() {
    return Promise.resolve({ type: 'offer', sdp: 'v=0 offer' });
  }
  setLocalDescription() {
    this.signalingState = 'have-local-offer';
    // Gathering starts here: the first candidate may come before the offer has left.
    this.onicecandidate?.({
      candidate: { candidate: 'candidate:1 1 udp 1 10.0.0.5 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 },
    });
    return Promise.resolve();
  }
  setRemoteDescription(description: { type: 'answer'; sdp: string }) {
    this.remote.push(description.sdp);
    this.signalingState = 'stable';
    return Promise.resolve();
  }
  addIceCandidate(candidate: IceLike) {
    this.added.push(candidate);
    return Promise.resolve();
  }
  close() {
    this.closed = true;
  }
  connect(state: string) {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
}

export const flush = () => new Promise((done) => setTimeout(done, 0));

/** A session over fakes; `refuse` names a method the server answers with an error, `hold`
 *  one whose answers wait for `release()`. */
export function fakeCamera(options: { torch?: boolean; media?: Error; refuse?: string; hold?: string } = {}) {
  const held: (() => void)[] = [];
  // The first camera opened; each further one is a new track.
  const track = new FakeTrack(options.torch);
  const tracks = [track];
  // Payloads as the page sent them, read by their keys.
  const calls: { method: string; payload: Record<string, unknown> }[] = [];
  const peers: FakePeer[] = [];
  const constraints: MediaStreamConstraints[] = [];
  const deps: CameraDeps = {
    cameraId: CAM,
    deviceName: () => 'Pat’s phone',
    getUserMedia: (c) => {
      constraints.push(c);
      if (options.media) return Promise.reject(options.media);
      if (constraints.length > 1) tracks.push(new FakeTrack(options.torch));
      return Promise.resolve(fakeStream(tracks[tracks.length - 1]));
    },
    createPeer: (configuration) => {
      const peer = new FakePeer(configuration);
      peers.push(peer);
      return peer;
    },
    call: (method, payload) => {
      calls.push({ method, payload: { ...payload } });
      if (method === options.refuse) return Promise.reject(new CommandError('forbidden', 'nope'));
      const result = method === 'camera.start' ? { device_id: `phone-camera-${CAM}` } : undefined;
      if (method === options.hold) return new Promise((done) => held.push(() => done(result)));
      return Promise.resolve(result);
    },
    orientation: () => 'landscape',
  };
  const sent = (method: string) => calls.filter((c) => c.method === method).map((c) => c.payload);
  const release = () => held.splice(0).forEach((answer) => answer());
  return { deps, track, tracks, calls, peers, constraints, sent, release };
}

export function harness(options: Parameters<typeof fakeCamera>[0] = {}) {
  const fake = fakeCamera(options);
  return { ...fake, session: new CameraSession(fake.deps) };
}
