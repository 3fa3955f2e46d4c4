// The Adjust tab: framing, look and capture tools of the selected camera, and its
// hook: a change of the staging defaults also re-sends the camera where it is on air or staged.
import type { CameraDefaults, CameraFit, CameraLook } from '../../lib/cameraModel';
import { NEUTRAL_LOOK, orientationBase, profileOf } from '../../lib/cameraModel';
import { Button } from '../../ui/components/Button';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { adjustedSends } from './panelLogic';
import type { CameraDesk } from './useCameraDesk';

const BACKDROPS = ['#000000', '#0f172a', '#475569', '#ffffff', '#00B140', '#0047AB', '#C41E3A', '#6B21A8'];
const FITS: Array<{ fit: CameraFit; label: TranslationKey }> = [
  { fit: 'cover', label: 'camera.fit.cover' },
  { fit: 'contain', label: 'camera.fit.contain' },
  { fit: 'fill', label: 'camera.fit.fill' },
  { fit: 'blur', label: 'camera.fit.blur' },
];
const PROFILES = [
  { id: 'low', label: 'camera.profile.low' },
  { id: 'balanced', label: 'camera.profile.balanced' },
  { id: 'quality', label: 'camera.profile.quality' },
] as const;
const SLIDERS: Array<{ key: keyof CameraLook; label: TranslationKey; min: number; max: number; step: number }> = [
  { key: 'brightness', label: 'camera.look.brightness', min: 0.5, max: 1.5, step: 0.05 },
  { key: 'contrast', label: 'camera.look.contrast', min: 0.5, max: 1.5, step: 0.05 },
  { key: 'saturation', label: 'camera.look.saturation', min: 0, max: 2, step: 0.05 },
  { key: 'zoom', label: 'camera.look.zoom', min: 1, max: 3, step: 0.05 },
  { key: 'panX', label: 'camera.look.panX', min: -50, max: 50, step: 1 },
  { key: 'panY', label: 'camera.look.panY', min: -50, max: 50, step: 1 },
];

function lookText(key: keyof CameraLook, value: number): string {
  if (key === 'zoom') return `${value.toFixed(1)}×`;
  if (key === 'panX' || key === 'panY') return `${value}%`;
  return `${Math.round(value * 100)}%`;
}

/** The selected camera's look and staging defaults, and their change. */
export function useCameraAdjust(desk: CameraDesk) {
  const { store, actions, selected, onLive, onStage, dataFor } = desk;
  const adjust = (patch: Partial<CameraDefaults>) => {
    if (!selected) return;
    actions.setCameraDefaults(selected, patch);
    const { live, staged } = adjustedSends(selected, dataFor(selected, patch), store.liveItem, store.stagedItem);
    if (live) void onLive(live);
    if (staged) void onStage(staged);
  };
  const look = selected ? (store.cameraLook[selected] ?? NEUTRAL_LOOK) : NEUTRAL_LOOK;
  return { adjust, look, base: orientationBase(desk.desktopOrientation) };
}

export function AdjustTab({ desk }: { desk: CameraDesk }) {
  const t = useT();
  const { store, actions, selected, selectedIsPhone, selectedPhone, desktopOrientation, defaults } = desk;
  const { adjust, look, base } = useCameraAdjust(desk);
  return selected ? (
    <div className="camera-adjust">
      <details>
        <summary>{t('camera.framing')}</summary>
        {selectedIsPhone ? (
          <div className="camera-row">
            <span>{t('camera.desktopOrientation')}</span>
            {(['portrait', 'landscape'] as const).map((choice) => (
              <Button
                key={choice}
                size="xs"
                variant={base === choice ? 'primary' : 'ghost'}
                aria-pressed={base === choice}
                onClick={() => {
                  const reported = selectedPhone?.orientation;
                  actions.setCameraOrientation(
                    selected,
                    reported && orientationBase(reported) === choice ? reported : choice,
                  );
                }}
              >
                {t(choice === 'portrait' ? 'camera.portrait' : 'camera.landscape')}
              </Button>
            ))}
            {base === 'landscape' ? (
              <Button
                size="xs"
                variant="ghost"
                title={t('camera.hint.reverseLandscape')}
                onClick={() =>
                  actions.setCameraOrientation(
                    selected,
                    desktopOrientation?.endsWith('-180') ? 'landscape' : 'landscape-180',
                  )
                }
              >
                {t('camera.reverseLandscape')}
              </Button>
            ) : null}
            <p className="camera-note">{t('camera.desktopOnlyNote')}</p>
          </div>
        ) : null}
        <div className="camera-row" title={t('camera.hint.mirror')}>
          <span>{t('camera.mirror')}</span>
          <Button
            size="xs"
            variant={defaults.mirrored ? 'primary' : 'ghost'}
            aria-pressed={!!defaults.mirrored}
            onClick={() => adjust({ mirrored: !defaults.mirrored })}
          >
            {defaults.mirrored ? t('camera.on') : t('camera.off')}
          </Button>
        </div>
        <div className="camera-row" title={t('camera.hint.fit')}>
          <span>{t('camera.fit')}</span>
          {FITS.map((entry) => (
            <Button
              key={entry.fit}
              size="xs"
              variant={(defaults.objectFit ?? 'cover') === entry.fit ? 'primary' : 'ghost'}
              aria-pressed={(defaults.objectFit ?? 'cover') === entry.fit}
              onClick={() => adjust({ objectFit: entry.fit })}
            >
              {t(entry.label)}
            </Button>
          ))}
        </div>
        <label className="camera-row" title={t('camera.hint.opacity')}>
          <span>{t('camera.opacity')}</span>
          <input
            type="range"
            min={0}
            max={1}
            step={0.05}
            value={defaults.opacity ?? 1}
            onChange={(event) => adjust({ opacity: Number(event.target.value) })}
          />
          <span className="camera-value">{Math.round((defaults.opacity ?? 1) * 100)}%</span>
        </label>
        <div className="camera-row" title={t('camera.hint.rotation')}>
          <span>{t('camera.rotation')}</span>
          <Button
            size="xs"
            variant={look.rotation === 180 ? 'primary' : 'ghost'}
            aria-pressed={look.rotation === 180}
            onClick={() => actions.setCameraLook(selected, { rotation: look.rotation === 180 ? 0 : 180 })}
          >
            {look.rotation === 180 ? t('camera.rotationOn') : t('camera.rotationOff')}
          </Button>
        </div>
        <div className="camera-row">
          <span>{t('camera.backdrop')}</span>
          {BACKDROPS.map((color) => (
            <button
              key={color}
              type="button"
              className={`camera-swatch${defaults.backdropColor === color ? ' is-selected' : ''}`}
              style={{ background: color }}
              aria-label={color}
              aria-pressed={defaults.backdropColor === color}
              onClick={() => adjust({ backdropColor: color })}
            />
          ))}
          <input
            type="color"
            aria-label={t('camera.customBackdrop')}
            value={defaults.backdropColor ?? '#000000'}
            onChange={(event) => adjust({ backdropColor: event.target.value })}
          />
          <Button size="xs" variant="ghost" onClick={() => adjust({ backdropColor: undefined })}>
            {t('camera.none')}
          </Button>
        </div>
      </details>
      <details>
        <summary>{t('camera.imageCrop')}</summary>
        {SLIDERS.map((slider) => (
          <label key={slider.key} className="camera-row">
            <span>{t(slider.label)}</span>
            <input
              type="range"
              min={slider.min}
              max={slider.max}
              step={slider.step}
              value={look[slider.key]}
              onChange={(event) => actions.setCameraLook(selected, { [slider.key]: Number(event.target.value) })}
            />
            <span className="camera-value">{lookText(slider.key, look[slider.key])}</span>
          </label>
        ))}
      </details>
      <details>
        <summary>{t('camera.captureTools')}</summary>
        <div className="camera-row">
          <span>
            {t('camera.captureProfile')} {selectedIsPhone ? t('camera.profilePhone') : t('camera.profileLocal')}
          </span>
          {PROFILES.map((profile) => {
            const current = profileOf(store.cameraQuality[selected]) === profile.id;
            return (
              <Button
                key={profile.id}
                size="xs"
                variant={current ? 'primary' : 'ghost'}
                aria-pressed={current}
                onClick={() => actions.setCameraQuality(selected, profile.id)}
              >
                {t(profile.label)}
              </Button>
            );
          })}
        </div>
        <div className="camera-row">
          <span>{t('camera.calibration')}</span>
          <Button
            size="xs"
            variant={store.cameraGuides ? 'primary' : 'ghost'}
            aria-pressed={store.cameraGuides}
            onClick={() => actions.setCameraGuides(!store.cameraGuides)}
          >
            {t('camera.guides')}
          </Button>
          <Button
            size="xs"
            variant={store.cameraTestPattern ? 'primary' : 'ghost'}
            aria-pressed={store.cameraTestPattern}
            onClick={() => actions.setCameraTestPattern(!store.cameraTestPattern)}
          >
            {t('camera.testPattern')}
          </Button>
          <p className="camera-note">{t('camera.guidesNote')}</p>
        </div>
        {selectedIsPhone ? (
          <div className="camera-row">
            <Button
              size="xs"
              variant={store.cameraTorch[selected] ? 'primary' : 'ghost'}
              aria-pressed={!!store.cameraTorch[selected]}
              title={t('camera.hint.torch')}
              onClick={() => actions.setCameraTorch(selected, !store.cameraTorch[selected])}
            >
              {store.cameraTorch[selected] ? t('camera.torchOn') : t('camera.torchOff')}
            </Button>
          </div>
        ) : null}
      </details>
    </div>
  ) : (
    <p className="camera-note">{t('camera.adjustEmpty')}</p>
  );
}
