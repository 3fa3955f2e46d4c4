// The Sources tab: the local and phone cameras, each a button that selects it,
// and its hook: the camera lists, kept fresh as devices and phones come and go.
import { useCallback, useEffect, useMemo } from 'react';
import { isPhoneCamera, type CameraOrientation } from '../../lib/cameraModel';
import { CAMERA_EVENTS, CAMERA_KEYS, readStoredMap, writeStored } from '../../store/cameraSlice';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { StatusPill } from '../../ui/components/StatusPill';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { CameraDesk } from './useCameraDesk';

/** Every camera's id (local first, then phones) and the refresh of the local list. */
export function useCameraSources() {
  const { availableCameras, phoneCameras } = useConsoleShallow((state) => ({
    availableCameras: state.availableCameras,
    phoneCameras: state.phoneCameras,
  }));
  const refresh = useCallback(() => {
    void consoleStore.getState().refreshCameras();
  }, []);
  useEffect(() => {
    refresh();
    const devices = navigator.mediaDevices;
    if (!devices?.addEventListener) return;
    devices.addEventListener('devicechange', refresh);
    return () => devices.removeEventListener('devicechange', refresh);
  }, [refresh]);

  // Phones announce their orientation: keep the reported map and tell this window's views.
  useEffect(() => {
    const reported = readStoredMap(CAMERA_KEYS.reportedOrientations);
    const changed: Array<[string, CameraOrientation]> = [];
    for (const phone of phoneCameras) {
      if (phone.orientation && reported[phone.deviceId] !== phone.orientation) {
        reported[phone.deviceId] = phone.orientation;
        changed.push([phone.deviceId, phone.orientation]);
      }
    }
    if (changed.length) {
      writeStored(CAMERA_KEYS.reportedOrientations, reported);
      for (const [deviceId, orientation] of changed) {
        window.dispatchEvent(new CustomEvent(CAMERA_EVENTS.orientation, { detail: { deviceId, orientation } }));
      }
    }
    const current = consoleStore.getState().selectedCameraId;
    if (isPhoneCamera(current) && !phoneCameras.some((phone) => phone.deviceId === current)) {
      consoleStore.getState().setSelectedCameraId(null);
    }
  }, [phoneCameras]);

  const sources = useMemo(
    () => [...availableCameras.map((c) => c.deviceId), ...phoneCameras.map((c) => c.deviceId)],
    [availableCameras, phoneCameras],
  );
  return { sources, refresh };
}

export function SourcesTab({ desk, refresh }: { desk: CameraDesk; refresh(): void }) {
  const t = useT();
  const { store, actions, selected, liveCamera, name } = desk;
  const sourceRow = (id: string, phoneStream: boolean) => {
    const rowOnAir = id === liveCamera;
    const dot = rowOnAir ? 'is-live' : phoneStream ? 'is-success' : id === selected ? 'is-selected' : '';
    return (
      <li key={id}>
        <button
          type="button"
          className={`camera-source${id === selected ? ' is-selected' : ''}`}
          aria-pressed={id === selected}
          onClick={() => actions.setSelectedCameraId(id)}
        >
          <span className={`camera-dot ${dot}`} aria-hidden="true" />
          <Icon name={isPhoneCamera(id) ? 'phone' : 'record'} size={14} />
          <span className="camera-source-name">{name(id)}</span>
          {rowOnAir ? (
            <StatusPill tone="live" label={t('camera.onAir')} />
          ) : phoneStream ? (
            <StatusPill tone="success" label={t('camera.live')} />
          ) : null}
        </button>
      </li>
    );
  };
  return (
    <div className="camera-sources">
      <div className="camera-section-head">
        <h3>
          {t('camera.localCameras')} <span className="camera-count">{store.availableCameras.length}</span>
        </h3>
        <Button variant="ghost" size="xs" aria-label={t('camera.refreshCameras')} onClick={refresh}>
          {t('camera.refresh')}
        </Button>
      </div>
      {store.availableCameras.length ? (
        <ul className="camera-source-list">{store.availableCameras.map((c) => sourceRow(c.deviceId, false))}</ul>
      ) : (
        <p className="camera-note">
          {t('camera.noWebcams')}{' '}
          <button type="button" className="camera-link" onClick={refresh}>
            {t('camera.refresh')}
          </button>
        </p>
      )}
      <div className="camera-section-head">
        <h3>
          {t('camera.phoneCameras')} <span className="camera-count">{store.phoneCameras.length}</span>
        </h3>
      </div>
      {store.phoneCameras.length ? (
        <ul className="camera-source-list">{store.phoneCameras.map((c) => sourceRow(c.deviceId, !!c.stream))}</ul>
      ) : (
        <p className="camera-note">{t('camera.noPhones')}</p>
      )}
    </div>
  );
}
