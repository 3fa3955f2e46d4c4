// The Health tab: the selected camera's figures and grade, and its hook: the
// figures themselves (measured from the picture for a local camera, reported by a phone).
import { isOrientation } from '../../lib/cameraModel';
import { StatusPill } from '../../ui/components/StatusPill';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useVideoFrameRate } from './frameRate';
import { healthGrade } from './panelLogic';
import type { CameraDesk } from './useCameraDesk';

const GRADE_TEXT: Record<ReturnType<typeof healthGrade>['label'], TranslationKey> = {
  'Waiting for feed': 'camera.health.waiting',
  Healthy: 'camera.health.healthy',
  Fair: 'camera.health.fair',
  Poor: 'camera.health.poor',
};

export const dash = (value: number | null | undefined, unit = '') =>
  value === null || value === undefined ? '—' : `${Math.round(value)}${unit}`;

/** The selected camera's frame rate, size, network figures and grade. */
export function useCameraFigures(desk: CameraDesk, videoElement: HTMLVideoElement | null) {
  const { selected, selectedIsPhone, store } = desk;
  const meter = useVideoFrameRate(selectedIsPhone ? null : videoElement, selectedIsPhone ? null : selected);
  const stats = selected && selectedIsPhone ? store.phoneCameraStats[selected] : undefined;
  const fps = selectedIsPhone ? (stats?.fps ?? null) : meter.fps;
  const width = selectedIsPhone ? (stats?.width ?? null) : meter.width;
  const height = selectedIsPhone ? (stats?.height ?? null) : meter.height;
  return { stats, fps, width, height, grade: healthGrade(fps, stats?.rttMs, stats?.jitterMs) };
}

export type CameraFigures = ReturnType<typeof useCameraFigures>;

export function HealthTab({ desk, figures }: { desk: CameraDesk; figures: CameraFigures }) {
  const t = useT();
  const { selected, selectedIsPhone, selectedPhone, desktopOrientation, name } = desk;
  const { stats, fps, width, height, grade } = figures;
  return selected ? (
    <div className="camera-health">
      <div className="camera-health-head">
        <strong>{name(selected)}</strong>
        <span>{selectedIsPhone ? t('camera.kind.phoneWebrtc') : t('camera.kind.localWebcam')}</span>
        <StatusPill tone={grade.tone} pulsing={grade.tone === 'live'} label={t(GRADE_TEXT[grade.label])} />
      </div>
      {selectedIsPhone ? (
        <p className="camera-note">
          {t('camera.reportedOrientation')}
          {isOrientation(selectedPhone?.orientation) ? selectedPhone?.orientation : t('camera.notReported')}
          {` · ${t('camera.desktop')}: ${desktopOrientation ?? '—'}`}
        </p>
      ) : null}
      <dl className="camera-figure-list">
        <dt>FPS</dt>
        <dd>{dash(fps)}</dd>
        <dt>{t('camera.resolution')}</dt>
        <dd>{width && height ? `${width}×${height}` : '—'}</dd>
        <dt>RTT</dt>
        <dd>{dash(stats?.rttMs, ' ms')}</dd>
        <dt>Jitter</dt>
        <dd>{dash(stats?.jitterMs, ' ms')}</dd>
        <dt>Bitrate</dt>
        <dd>{dash(stats?.bitrateKbps, ' kbps')}</dd>
        <dt>{t('camera.packetsLost')}</dt>
        <dd>{dash(stats?.packetsLost)}</dd>
      </dl>
    </div>
  ) : (
    <p className="camera-note">{t('camera.healthEmpty')}</p>
  );
}
