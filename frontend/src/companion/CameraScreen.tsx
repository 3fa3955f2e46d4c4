// The camera mode: the preview of this phone's camera, where it stands with the
// console, and the buttons to start, stop, turn around and light it.
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import {
  CameraSession,
  orientationOf,
  type CameraDeps,
  type CameraFailure,
  type CameraState,
  type PeerLike,
} from './camera';
import { DEVICE_NAME_KEY, type RemoteClient } from './client';
import { errorSentence, type Translate } from './texts';

/** The browser's camera, peer connection and screen, wired to the page's client. */
export function browserCameraDeps(client: RemoteClient, deviceName: () => string): CameraDeps {
  const media = globalThis.navigator?.mediaDevices;
  const Peer = globalThis.RTCPeerConnection;
  return {
    // One camera per paired device: its id makes the camera's id unique on the console.
    cameraId: `cam-${client.deviceId() ?? 'phone'}`,
    deviceName: () => globalThis.localStorage?.getItem(DEVICE_NAME_KEY) || deviceName(),
    getUserMedia: media?.getUserMedia ? (constraints) => media.getUserMedia(constraints) : null,
    // No record: the browser's own class, whose members PeerLike names with narrower event types.
    createPeer: Peer ? (configuration) => new Peer(configuration) as unknown as PeerLike : null,
    call: (method, payload) => client.call(method, payload),
    orientation: () => orientationOf(globalThis.screen?.orientation?.type, globalThis.screen?.orientation?.angle),
  };
}

export function failureSentence(t: Translate, failure: CameraFailure): string {
  switch (failure.kind) {
    case 'denied':
      return t('cameraDenied');
    case 'noCamera':
      return t('cameraMissing');
    case 'busy':
      return t('cameraBusy');
    case 'unsupported':
      return t('cameraUnsupported');
    case 'connection':
      return t('cameraConnectionFailed');
    case 'lost':
      return t('cameraLost');
    case 'refused':
      // The camera's own words for the refusals a camera meets; the page's general ones otherwise.
      if (failure.code === 'forbidden') return t('cameraForbidden');
      if (failure.code === 'not_implemented') return t('cameraUnavailable');
      return errorSentence(t, failure.code, failure.message);
  }
}

function statusSentence(t: Translate, state: CameraState): string {
  switch (state.phase) {
    case 'starting':
      return t('cameraStarting');
    case 'connecting':
      return t('cameraConnecting');
    case 'live':
      return t('cameraLive');
    default:
      return t('cameraOff');
  }
}

export function CameraScreen({
  client,
  t,
  connected,
  makeDeps,
}: {
  client: RemoteClient;
  t: Translate;
  /** False while the page waits for the server to come back. */
  connected: boolean;
  makeDeps: () => CameraDeps;
}) {
  const session = useMemo(() => new CameraSession(makeDeps()), [makeDeps]);
  const state = useSyncExternalStore(session.subscribe, session.getState);
  const video = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    const unlisten = client.onEvent((event) => session.handleEvent(event));
    // Leaving the page ends the camera at once; an unload may never run on a phone.
    const leave = () => session.stop();
    const turned = () => session.orientationChanged();
    window.addEventListener('pagehide', leave);
    globalThis.screen?.orientation?.addEventListener?.('change', turned);
    return () => {
      unlisten();
      window.removeEventListener('pagehide', leave);
      globalThis.screen?.orientation?.removeEventListener?.('change', turned);
      // Leaving the camera mode (another tab, the permission taken away) stops the camera.
      session.stop();
    };
  }, [client, session]);

  useEffect(() => {
    if (!connected) session.disconnected();
  }, [connected, session]);

  useEffect(() => {
    const element = video.current;
    if (element && element.srcObject !== state.stream) element.srcObject = state.stream;
  }, [state.stream]);

  const running = state.phase === 'starting' || state.phase === 'connecting' || state.phase === 'live';
  const wanted = state.presentation.orientation;
  const turnHint = running && wanted && wanted.split('-')[0] !== session.orientationNow().split('-')[0];
  return (
    <div className="qr-camera">
      <div className="qr-camera-preview" data-sending={state.phase === 'live'} data-mirror={state.presentation.mirror}>
        <video ref={video} muted playsInline autoPlay aria-label={t('cameraPreview')} hidden={!state.stream} />
        {state.stream && state.presentation.guides ? <div className="qr-camera-guides" aria-hidden="true" /> : null}
        {!state.stream ? <span className="qr-camera-placeholder">{t('cameraHint')}</span> : null}
        {state.phase === 'live' ? <span className="qr-camera-badge">{t('cameraSending')}</span> : null}
      </div>
      <p className="qr-camera-status" role="status" data-testid="camera-status">
        {statusSentence(t, state)}
      </p>
      {turnHint ? (
        <p className="qr-banner">{t(wanted.startsWith('portrait') ? 'turnPortrait' : 'turnLandscape')}</p>
      ) : null}
      {state.failure ? (
        <p className="qr-error" role="alert" data-testid="camera-error">
          {failureSentence(t, state.failure)}
        </p>
      ) : null}
      <div className="qr-buttons">
        {running ? (
          <button type="button" onClick={() => session.stop()}>
            {t('cameraStop')}
          </button>
        ) : (
          <button type="button" className="qr-primary" onClick={() => void session.start()}>
            {t('cameraStart')}
          </button>
        )}
        <button type="button" disabled={state.phase === 'starting'} onClick={() => void session.switchFacing()}>
          {state.facing === 'environment' ? t('cameraUseFront') : t('cameraUseRear')}
        </button>
        {state.torchAvailable ? (
          <button type="button" aria-pressed={state.torchOn} onClick={() => void session.setTorch(!state.torchOn)}>
            {t('torch')}
          </button>
        ) : null}
      </div>
    </div>
  );
}
