// One A/B slot's picture: the camera as staged (backdrop, mirror, look), or why it shows nothing yet.
import { streamConnected, isPhoneCamera, type CameraOrientation } from '../../lib/cameraModel';
import { useConsoleShallow } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { CameraView } from './CameraView';
import { useLocalCamera } from './hooks';

function slotOrientation(
  deviceId: string,
  orientations: Record<string, CameraOrientation>,
  listed?: CameraOrientation,
) {
  return orientations[deviceId] ?? listed ?? 'portrait';
}

export function CameraSlotTile({ deviceId, stream: localStream }: { deviceId: string; stream?: MediaStream }) {
  const t = useT();
  const { phoneCameras, phoneCameraStates, cameraOrientations, cameraDefaults, cameraLook } = useConsoleShallow(
    (state) => ({
      phoneCameras: state.phoneCameras,
      phoneCameraStates: state.phoneCameraStates,
      cameraOrientations: state.cameraOrientations,
      cameraDefaults: state.cameraDefaults,
      cameraLook: state.cameraLook,
    }),
  );
  const phone = isPhoneCamera(deviceId);
  const local = useLocalCamera(phone ? null : deviceId, 'camera-slot');
  const listed = phoneCameras.find((camera) => camera.deviceId === deviceId);
  const stream = phone ? (listed?.stream ?? null) : (local.stream ?? localStream ?? null);
  const state = phoneCameraStates[deviceId];
  const connected = phone
    ? (state === 'connected' || (!state && !!stream)) && streamConnected(stream)
    : local.error === null && streamConnected(stream);
  const defaults = cameraDefaults[deviceId];
  let message: string | null = null;
  if (!connected) {
    if (phone) {
      message =
        state === 'failed' || state === 'disconnected' || (stream && !streamConnected(stream))
          ? t('camera.phoneDisconnected')
          : t('camera.connectingPhone');
    } else {
      message = local.error ? t('camera.unavailableRetry') : t('camera.opening');
    }
  }
  return (
    <div className="camera-slot-tile" style={{ background: defaults?.backdropColor ?? '#000' }}>
      <CameraView
        stream={stream}
        orientation={phone ? slotOrientation(deviceId, cameraOrientations, listed?.orientation) : null}
        mirrored={defaults?.mirrored ?? false}
        objectFit="cover"
        look={cameraLook[deviceId] ?? null}
      />
      {message ? <div className="camera-overlay-text">{message}</div> : null}
    </div>
  );
}
