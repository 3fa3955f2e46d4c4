// The phone as a live camera of the console: the camera is opened with
// getUserMedia, registered with camera.start, and sent over one WebRTC peer
// connection whose offer and candidates travel through the remote server
// (camera.offer / camera.ice) and whose answer and candidates come back as
// remote events. The browser APIs and the server call are injected so the
// whole sequence runs against fakes in tests.
import type { RemoteEvent } from '../generated/contract';
import type { MethodPayload } from './client';

/** Where the console's side of the connection is: the operator console's answerer. */
export const CAMERA_TARGET = 'operator';

export type Facing = 'environment' | 'user';
export type CameraOrientation = 'portrait' | 'landscape' | 'portrait-180' | 'landscape-180';

export type CameraPhase =
  | 'idle' // nothing open
  | 'starting' // opening the camera and registering it
  | 'connecting' // the offer is out; waiting for the console's picture path
  | 'live' // the console receives the picture
  | 'failed'; // stopped on a failure; `failure` says which

/** The failures the page words itself; anything the server refused is `refused` with its code. */
export type CameraFailure =
  | { kind: 'denied' }
  | { kind: 'noCamera' }
  | { kind: 'busy' }
  | { kind: 'unsupported' }
  | { kind: 'connection' }
  | { kind: 'lost' }
  | { kind: 'refused'; code: string; message: string };

/** The console's look for this camera, as far as the phone acts on it. */
export interface PhonePresentation {
  orientation: CameraOrientation | null;
  mirror: boolean;
  guides: boolean;
  torch: boolean;
  /** The console's capture profile for this camera. */
  quality: CaptureProfile;
}

export interface CameraState {
  phase: CameraPhase;
  facing: Facing;
  failure: CameraFailure | null;
  /** Whether the open camera offers a torch the page can switch. */
  torchAvailable: boolean;
  torchOn: boolean;
  presentation: PhonePresentation;
  stream: MediaStream | null;
}

/** The parts of a peer connection the session uses. */
export interface PeerLike {
  onicecandidate: ((event: { candidate: IceLike | null }) => void) | null;
  onconnectionstatechange: (() => void) | null;
  readonly connectionState: string;
  readonly signalingState: string;
  addTransceiver(track: MediaStreamTrack, init: RTCRtpTransceiverInit): { sender: SenderLike };
  createOffer(): Promise<{ type: string; sdp?: string }>;
  setLocalDescription(description: { type: string; sdp?: string }): Promise<void>;
  setRemoteDescription(description: { type: 'answer'; sdp: string }): Promise<void>;
  addIceCandidate(candidate: { candidate: string; sdpMid: string | null; sdpMLineIndex: number | null }): Promise<void>;
  close(): void;
}

export interface IceLike {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number | null;
}

export interface SenderLike {
  replaceTrack(track: MediaStreamTrack | null): Promise<void>;
  getParameters?(): RTCRtpSendParameters;
  setParameters?(parameters: RTCRtpSendParameters): Promise<void>;
}

export type CameraMethod = 'camera.start' | 'camera.stop' | 'camera.offer' | 'camera.ice';

export interface CameraDeps {
  /** The phone's own id for this camera (the server adds its prefix). */
  cameraId: string;
  deviceName: () => string;
  getUserMedia: ((constraints: MediaStreamConstraints) => Promise<MediaStream>) | null;
  createPeer: ((configuration: RTCConfiguration) => PeerLike) | null;
  call: <M extends CameraMethod>(method: M, payload: MethodPayload<M>) => Promise<unknown>;
  orientation: () => CameraOrientation;
}

/** The console's capture profiles, as its own cameras take them, with a bitrate
 *  ceiling each that is ample for the local network. */
export type CaptureProfile = 'low' | 'balanced' | 'quality';
const PROFILES: Record<CaptureProfile, { width: number; height: number; frameRate: number; bitrate: number }> = {
  low: { width: 1280, height: 720, frameRate: 30, bitrate: 2_500_000 },
  balanced: { width: 1920, height: 1080, frameRate: 30, bitrate: 5_000_000 },
  quality: { width: 1920, height: 1080, frameRate: 60, bitrate: 8_000_000 },
};

function profileConstraints(profile: CaptureProfile): MediaTrackConstraints {
  const { width, height, frameRate } = PROFILES[profile];
  return { width: { ideal: width }, height: { ideal: height }, frameRate: { ideal: frameRate } };
}

const NEUTRAL: PhonePresentation = {
  orientation: null,
  mirror: false,
  guides: false,
  torch: false,
  quality: 'balanced',
};

const ORIENTATIONS: readonly CameraOrientation[] = ['portrait', 'landscape', 'portrait-180', 'landscape-180'];

/** The orientation of a screen orientation type or an angle in degrees. */
export function orientationOf(type: string | undefined, angle: number | undefined): CameraOrientation {
  switch (type) {
    case 'portrait-primary':
      return 'portrait';
    case 'portrait-secondary':
      return 'portrait-180';
    case 'landscape-primary':
      return 'landscape';
    case 'landscape-secondary':
      return 'landscape-180';
  }
  switch ((((angle ?? 0) % 360) + 360) % 360) {
    case 90:
      return 'landscape';
    case 180:
      return 'portrait-180';
    case 270:
      return 'landscape-180';
    default:
      return 'portrait';
  }
}

/** Reads the console's presentation value; what is missing or malformed stays neutral. */
export function readPresentation(value: unknown): PhonePresentation {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return NEUTRAL;
  const v = value as Record<string, unknown>;
  const orientation = ORIENTATIONS.find((o) => o === v.orientation) ?? null;
  return {
    orientation,
    mirror: v.mirror === true,
    guides: v.guides === true,
    torch: v.torch === true,
    quality: v.quality === 'low' || v.quality === 'quality' ? v.quality : 'balanced',
  };
}

/** The failure of a getUserMedia rejection. */
export function mediaFailure(error: unknown): CameraFailure {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === 'NotAllowedError' || name === 'SecurityError' || name === 'PermissionDeniedError') {
    return { kind: 'denied' };
  }
  if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError') {
    return { kind: 'noCamera' };
  }
  if (name === 'NotReadableError' || name === 'AbortError' || name === 'TrackStartError') return { kind: 'busy' };
  return { kind: 'unsupported' };
}

function refusal(error: unknown): CameraFailure {
  const e = error as { code?: unknown; message?: unknown } | null;
  return {
    kind: 'refused',
    code: typeof e?.code === 'string' ? e.code : 'internal_error',
    message: typeof e?.message === 'string' ? e.message : '',
  };
}

function constraints(facing: Facing, quality: CaptureProfile): MediaStreamConstraints {
  return { audio: false, video: { facingMode: { ideal: facing }, ...profileConstraints(quality) } };
}

function stopTracks(stream: MediaStream | null) {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

/** Whether the track's capabilities list a torch (only some browsers report it). */
function hasTorch(track: MediaStreamTrack | undefined): boolean {
  const capabilities = track?.getCapabilities?.() as { torch?: unknown } | undefined;
  return capabilities?.torch === true || (Array.isArray(capabilities?.torch) && capabilities.torch.includes(true));
}

/**
 * One camera of this phone. Every run (start to stop) has its own number, so
 * that what a stopped run's promises resolve later changes nothing.
 */
export class CameraSession {
  private state: CameraState = {
    phase: 'idle',
    facing: 'environment',
    failure: null,
    torchAvailable: false,
    torchOn: false,
    presentation: NEUTRAL,
    stream: null,
  };
  private listeners = new Set<() => void>();
  private peer: PeerLike | null = null;
  private sender: SenderLike | null = null;
  private run = 0;
  private registered = false;
  private offerSent = false;
  private localQueue: IceLike[] = [];
  private remoteQueue: IceLike[] = [];
  private answered = false;
  private presentationRevision = -Infinity;

  constructor(private readonly deps: CameraDeps) {}

  getState = (): CameraState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<CameraState>) {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  /** Ends the run on a failure; a registered camera is withdrawn from the console. */
  private fail(failure: CameraFailure) {
    this.stop(failure);
  }

  /** Opens the camera, registers it and sends the offer. */
  async start(): Promise<void> {
    if (this.state.phase === 'starting' || this.state.phase === 'connecting' || this.state.phase === 'live') return;
    const run = ++this.run;
    const { getUserMedia, createPeer } = this.deps;
    this.set({ phase: 'starting', failure: null });
    if (!getUserMedia || !createPeer) {
      this.fail({ kind: 'unsupported' });
      return;
    }
    const stream = await this.openCamera(getUserMedia, this.state.facing, run);
    if (!stream) return;
    const track = stream.getVideoTracks()[0];
    if (!track) {
      stopTracks(stream);
      this.fail({ kind: 'noCamera' });
      return;
    }
    this.set({ stream, torchAvailable: hasTorch(track), torchOn: false });
    try {
      await this.register();
    } catch (error) {
      if (run === this.run) this.fail(refusal(error));
      return;
    }
    if (run !== this.run) {
      // Stopped while the console was registering the camera: withdraw it now, unless a newer
      // run is already using the same id.
      if (this.state.phase === 'idle' || this.state.phase === 'failed') this.stop(this.state.failure);
      return;
    }
    // Local network only: no STUN or TURN server, so no address leaves it.
    const peer = createPeer({ iceServers: [] });
    this.peer = peer;
    this.answered = false;
    this.offerSent = false;
    this.localQueue = [];
    this.remoteQueue = [];
    peer.onicecandidate = (event) => {
      if (run !== this.run || !event.candidate || !event.candidate.candidate) return;
      // Candidates gathered before the offer left wait for it, so the console never sees one first.
      if (this.offerSent) this.sendCandidate(event.candidate);
      else this.localQueue.push(event.candidate);
    };
    peer.onconnectionstatechange = () => {
      if (run !== this.run) return;
      const connection = peer.connectionState;
      if (connection === 'connected') this.set({ phase: 'live' });
      else if (connection === 'failed') this.fail({ kind: 'connection' });
      else if (connection === 'disconnected' && this.state.phase === 'live') this.set({ phase: 'connecting' });
    };
    this.sender = peer.addTransceiver(track, { direction: 'sendonly', streams: [stream] }).sender;
    this.applyBitrate();
    try {
      const offer = await peer.createOffer();
      await peer.setLocalDescription(offer);
      if (run !== this.run) return;
      await this.sendOffer(offer.sdp ?? '');
    } catch (error) {
      if (run === this.run) this.fail(refusal(error));
      return;
    }
    // The answer may already have connected the peer while the offer's reply was on its way.
    const phase: CameraPhase = this.getState().phase;
    if (run === this.run && phase === 'starting') this.set({ phase: 'connecting' });
  }

  /** The camera facing `facing`, or null once the run has failed or been stopped meanwhile. */
  private async openCamera(
    getUserMedia: NonNullable<CameraDeps['getUserMedia']>,
    facing: Facing,
    run: number,
  ): Promise<MediaStream | null> {
    let stream: MediaStream;
    try {
      stream = await getUserMedia(constraints(facing, this.state.presentation.quality));
    } catch (error) {
      if (run === this.run) this.fail(mediaFailure(error));
      return null;
    }
    if (run !== this.run) {
      stopTracks(stream);
      return null;
    }
    return stream;
  }

  private register(): Promise<unknown> {
    return this.deps
      .call('camera.start', {
        device_id: this.deps.cameraId,
        device_name: this.deps.deviceName(),
        facing_mode: this.state.facing,
        orientation: this.deps.orientation(),
      })
      .then((result) => {
        this.registered = true;
        return result;
      });
  }

  private async sendOffer(sdp: string) {
    const sending = this.deps.call('camera.offer', { sdp, device_id: this.deps.cameraId, target: CAMERA_TARGET });
    this.offerSent = true;
    const queued = this.localQueue;
    this.localQueue = [];
    for (const candidate of queued) this.sendCandidate(candidate);
    await sending;
  }

  private sendCandidate(candidate: IceLike) {
    // The server reads both as required and would refuse the candidate without them.
    if (candidate.sdpMid === null || candidate.sdpMLineIndex === null) return;
    // A lost candidate is not fatal: the others, or the console's, still pair.
    void this.deps
      .call('camera.ice', {
        candidate: candidate.candidate,
        sdp_mid: candidate.sdpMid,
        sdp_m_line_index: candidate.sdpMLineIndex,
        device_id: this.deps.cameraId,
        target: CAMERA_TARGET,
      })
      .catch(() => {});
  }

  /** Feeds one remote event; events about other cameras are ignored. */
  handleEvent(event: RemoteEvent): void {
    const payload = event.payload as Record<string, unknown> | null;
    if (!payload || typeof payload !== 'object' || payload.device_id !== this.deps.cameraId) return;
    const kind = event.kind as string;
    if (kind === 'camera.answer') this.applyAnswer(payload);
    else if (kind === 'camera.ice') this.applyCandidate(payload);
    else if (kind === 'camera.presentation') this.applyPresentation(payload.presentation);
  }

  private applyAnswer(payload: Record<string, unknown>) {
    const peer = this.peer;
    const run = this.run;
    // One answer per offer: a second one (or one after a stop) would throw in the browser.
    if (!peer || this.answered || peer.signalingState !== 'have-local-offer' || typeof payload.sdp !== 'string') return;
    this.answered = true;
    peer
      .setRemoteDescription({ type: 'answer', sdp: payload.sdp })
      .then(() => {
        if (run !== this.run) return;
        const queued = this.remoteQueue;
        this.remoteQueue = [];
        for (const candidate of queued) void peer.addIceCandidate(candidate).catch(() => {});
      })
      .catch(() => {
        if (run === this.run) this.fail({ kind: 'connection' });
      });
  }

  private applyCandidate(payload: Record<string, unknown>) {
    if (!this.peer || typeof payload.candidate !== 'string' || payload.candidate === '') return;
    const candidate: IceLike = {
      candidate: payload.candidate,
      sdpMid: typeof payload.sdp_mid === 'string' ? payload.sdp_mid : null,
      sdpMLineIndex: typeof payload.sdp_m_line_index === 'number' ? payload.sdp_m_line_index : null,
    };
    // Candidates may overtake the answer; they wait until it is in place.
    if (this.peer.signalingState === 'stable' && this.answered) {
      void this.peer.addIceCandidate(candidate).catch(() => {});
    } else {
      this.remoteQueue.push(candidate);
    }
  }

  private applyPresentation(value: unknown) {
    const revision = (value as { revision?: unknown } | null)?.revision;
    if (typeof revision === 'number') {
      // Rounds may cross on the way; an older one never undoes a newer one.
      if (revision < this.presentationRevision) return;
      this.presentationRevision = revision;
    }
    const previous = this.state.presentation;
    const presentation = readPresentation(value);
    this.set({ presentation });
    if (presentation.quality !== previous.quality) {
      this.applyBitrate();
      void this.applyTrack(this.state.torchOn);
    }
    if (presentation.torch !== previous.torch) void this.setTorch(presentation.torch);
  }

  private applyBitrate() {
    const sender = this.sender;
    if (!sender?.getParameters || !sender.setParameters) return;
    const parameters = sender.getParameters();
    if (!parameters.encodings?.length) return;
    for (const encoding of parameters.encodings)
      encoding.maxBitrate = PROFILES[this.state.presentation.quality].bitrate;
    void sender.setParameters(parameters).catch(() => {});
  }

  /** Applies the whole constraint set (the browser replaces, not merges, it): profile and torch. */
  private async applyTrack(torch: boolean): Promise<boolean> {
    const track = this.state.stream?.getVideoTracks()[0];
    if (!track) return false;
    const wanted: MediaTrackConstraints = profileConstraints(this.state.presentation.quality);
    if (this.state.torchAvailable) wanted.advanced = [{ torch } as MediaTrackConstraintSet];
    try {
      await track.applyConstraints(wanted);
      return true;
    } catch {
      return false;
    }
  }

  /** Switches the torch when the camera offers one; does nothing otherwise. */
  async setTorch(on: boolean): Promise<void> {
    if (!this.state.torchAvailable) return;
    if (await this.applyTrack(on)) this.set({ torchOn: on });
    else this.set({ torchAvailable: false, torchOn: false });
  }

  /** Turns to the other camera of the phone; while sending, the console keeps the connection. */
  async switchFacing(): Promise<void> {
    const facing: Facing = this.state.facing === 'environment' ? 'user' : 'environment';
    const { phase } = this.state;
    if (phase === 'idle' || phase === 'failed' || !this.deps.getUserMedia) {
      this.set({ facing });
      return;
    }
    if (phase === 'starting') return;
    // The old camera is released first: many phones open only one at a time.
    stopTracks(this.state.stream);
    const stream = await this.openCamera(this.deps.getUserMedia, facing, this.run);
    if (!stream) return;
    const track = stream.getVideoTracks()[0] ?? null;
    await this.sender?.replaceTrack(track).catch(() => {});
    this.set({ facing, stream, torchAvailable: hasTorch(track ?? undefined), torchOn: false });
    void this.register().catch(() => {});
  }

  /** The screen's orientation now. */
  orientationNow = (): CameraOrientation => this.deps.orientation();

  /** Sends the screen's orientation again (camera.start replaces the record). */
  orientationChanged(): void {
    // Redraw: what the page says about turning the phone depends on it.
    this.set({});
    if (this.state.phase === 'connecting' || this.state.phase === 'live') void this.register().catch(() => {});
  }

  /** Stops sending and tells the console; `failure` keeps a reason on screen. */
  stop(failure: CameraFailure | null = null): void {
    this.run++;
    if (this.registered) {
      this.registered = false;
      void this.deps.call('camera.stop', { device_id: this.deps.cameraId }).catch(() => {});
    }
    this.teardown();
    this.set({
      phase: failure ? 'failed' : 'idle',
      failure,
      stream: null,
      torchAvailable: false,
      torchOn: false,
      presentation: NEUTRAL,
    });
    this.presentationRevision = -Infinity;
  }

  /** The connection to the server dropped: the server already forgot the camera. */
  disconnected(): void {
    if (this.state.phase === 'idle' || this.state.phase === 'failed') return;
    this.registered = false;
    this.stop({ kind: 'lost' });
  }

  private teardown() {
    this.peer?.close();
    this.peer = null;
    this.sender = null;
    this.localQueue = [];
    this.remoteQueue = [];
    stopTracks(this.state.stream);
  }
}
