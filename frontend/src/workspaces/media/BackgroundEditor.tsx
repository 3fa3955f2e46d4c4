// The one background editor: six variants (Inherit, Color, Image, Video, Camera, Audio),
// each starting from its own defaults; a file is chosen from the library through the
// media picker and stored relative to the media folder.
import { useEffect, useState } from 'react';
import type { BackgroundSetting, MediaItem } from '../../generated/contract';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { toLibraryRelativePath } from '../../store/paths';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { chooseBackground, fileNameOf, patchBackground, type BackgroundType } from './backgroundRules';
import { MediaPickerModal, type PickMode } from './MediaPickerModal';

const VARIANTS: Array<[BackgroundType, TranslationKey]> = [
  ['None', 'media.bg.inherit'],
  ['Color', 'media.bg.color'],
  ['Image', 'media.bg.image'],
  ['Video', 'media.bg.video'],
  ['Camera', 'media.bg.camera'],
  ['Audio', 'media.bg.audio'],
];
const FITS = ['cover', 'contain', 'fill'];

export function BackgroundEditor({
  label,
  value,
  onChange,
  media,
  onUpload,
}: {
  label: string;
  value: BackgroundSetting | null | undefined;
  onChange(next: BackgroundSetting): void;
  media: readonly MediaItem[];
  onUpload(): Promise<unknown>;
}) {
  const t = useT();
  const { appDataDir, cameras } = useConsoleShallow((state) => ({
    appDataDir: state.appDataDir,
    cameras: state.availableCameras,
  }));
  const [picking, setPicking] = useState<PickMode | null>(null);
  const current: BackgroundSetting = value ?? { type: 'None' };
  const cameraShown = current.type === 'Camera';
  useEffect(() => {
    if (cameraShown && consoleStore.getState().availableCameras.length === 0) {
      void consoleStore.getState().refreshCameras();
    }
  }, [cameraShown]);

  const onOff = (on: boolean) => t(on ? 'media.bg.on' : 'media.bg.off');
  const range = (
    name: string,
    shown: string,
    amount: number,
    min: number,
    max: number,
    step: number,
    set: (next: number) => void,
  ) => (
    <label className="qv-media-row">
      <span>{name}</span>
      <input
        type="range"
        aria-label={name}
        min={min}
        max={max}
        step={step}
        value={amount}
        onChange={(event) => set(Number(event.target.value))}
      />
      <span className="qv-media-muted">{shown}</span>
    </label>
  );
  const fitChoice = (fit: string, set: (next: string) => void, names: Record<string, string>) => (
    <div className="qv-media-row" role="group" aria-label={t('media.bg.fit')}>
      <span>{t('media.bg.fit')}</span>
      {FITS.map((value) => (
        <button
          key={value}
          type="button"
          className={`qv-media-chip${fit === value ? ' is-current' : ''}`}
          aria-pressed={fit === value}
          onClick={() => set(value)}
        >
          {names[value]}
        </button>
      ))}
    </div>
  );
  const fileRow = (mode: PickMode, path: string, clearKey: TranslationKey, clear: () => void) => (
    <div className="qv-media-row">
      <Button size="sm" variant="ghost" onClick={() => setPicking(mode)}>
        {t(path ? 'media.bg.change' : 'media.bg.pick')}
      </Button>
      {path && (
        <button type="button" className="qv-media-chip" title={t(clearKey)} aria-label={t(clearKey)} onClick={clear}>
          ✕
        </button>
      )}
      {path && <span className="qv-media-muted">{fileNameOf(path)}</span>}
    </div>
  );
  const percent = (amount: number | null | undefined) => `${Math.round((amount ?? 1) * 100)}%`;
  const ownFitNames = { cover: 'cover', contain: 'contain', fill: 'fill' };

  return (
    <div className="qv-media-bg" role="group" aria-label={label} data-testid="background-editor">
      <div className="qv-media-row" role="group" aria-label={t('media.bg.type')}>
        {VARIANTS.map(([type, key]) => (
          <button
            key={type}
            type="button"
            className={`qv-media-chip${current.type === type ? ' is-current' : ''}`}
            aria-pressed={current.type === type}
            onClick={() => onChange(chooseBackground(current, type))}
          >
            {t(key)}
          </button>
        ))}
      </div>
      {current.type === 'Color' && (
        <label className="qv-media-row">
          <input
            type="color"
            aria-label={t('media.bg.color')}
            value={current.value}
            onChange={(event) => onChange({ type: 'Color', value: event.target.value })}
          />
          <span className="qv-media-muted">{current.value}</span>
        </label>
      )}
      {current.type === 'Image' && (
        <>
          {fileRow('image', current.value.path, 'media.bg.clearImage', () =>
            onChange(patchBackground(null, 'Image', {})),
          )}
          {fitChoice(
            current.value.objectFit,
            (objectFit) => onChange(patchBackground(current, 'Image', { objectFit })),
            {
              cover: t('media.fit.cover'),
              contain: t('media.fit.contain'),
              fill: t('media.fit.fill'),
            },
          )}
          {range(
            t('media.bg.opacity'),
            percent(current.value.opacity),
            current.value.opacity ?? 1,
            0,
            1,
            0.05,
            (opacity) => onChange(patchBackground(current, 'Image', { opacity })),
          )}
        </>
      )}
      {current.type === 'Video' && (
        <>
          {fileRow('video', current.value.path, 'media.bg.clearVideo', () =>
            onChange(patchBackground(current, 'Video', { path: '' })),
          )}
          <div className="qv-media-row">
            <Button
              size="xs"
              variant="ghost"
              onClick={() => onChange(patchBackground(current, 'Video', { loopVideo: !current.value.loopVideo }))}
            >
              {t('media.bg.loop', { state: onOff(current.value.loopVideo) })}
            </Button>
            <Button
              size="xs"
              variant="ghost"
              onClick={() => onChange(patchBackground(current, 'Video', { muted: !current.value.muted }))}
            >
              {t('media.bg.muted', { state: onOff(current.value.muted) })}
            </Button>
          </div>
          {fitChoice(
            current.value.objectFit,
            (objectFit) => onChange(patchBackground(current, 'Video', { objectFit })),
            ownFitNames,
          )}
          {range(
            t('media.bg.opacity'),
            percent(current.value.opacity),
            current.value.opacity ?? 1,
            0.05,
            1,
            0.05,
            (opacity) => onChange(patchBackground(current, 'Video', { opacity })),
          )}
          {range(
            t('media.speed'),
            `${current.value.playbackRate ?? 1}×`,
            current.value.playbackRate ?? 1,
            0.25,
            2,
            0.25,
            (playbackRate) => onChange(patchBackground(current, 'Video', { playbackRate })),
          )}
        </>
      )}
      {current.type === 'Camera' && (
        <>
          <div className="qv-media-row">
            <select
              className="qv-input"
              aria-label={t('media.bg.device')}
              value={current.value.deviceId}
              onChange={(event) => onChange(patchBackground(current, 'Camera', { deviceId: event.target.value }))}
            >
              <option value="">{t('media.bg.selectCamera')}</option>
              {cameras.map((camera) => (
                <option key={camera.deviceId} value={camera.deviceId}>
                  {camera.label || camera.deviceId}
                </option>
              ))}
            </select>
            <Button size="xs" variant="ghost" onClick={() => void consoleStore.getState().refreshCameras()}>
              {t('media.bg.refreshDevices')}
            </Button>
            <Button
              size="xs"
              variant="ghost"
              onClick={() => onChange(patchBackground(current, 'Camera', { mirrored: !current.value.mirrored }))}
            >
              {t('media.bg.mirrored', { state: onOff(current.value.mirrored) })}
            </Button>
          </div>
          {fitChoice(
            current.value.objectFit,
            (objectFit) => onChange(patchBackground(current, 'Camera', { objectFit })),
            ownFitNames,
          )}
          {range(
            t('media.bg.opacity'),
            percent(current.value.opacity),
            current.value.opacity ?? 1,
            0.05,
            1,
            0.05,
            (opacity) => onChange(patchBackground(current, 'Camera', { opacity })),
          )}
        </>
      )}
      {current.type === 'Audio' && (
        <>
          {fileRow('audio', current.value.path, 'media.bg.clearAudio', () =>
            onChange(patchBackground(current, 'Audio', { path: '' })),
          )}
          <Button
            size="xs"
            variant="ghost"
            onClick={() => onChange(patchBackground(current, 'Audio', { loopAudio: !current.value.loopAudio }))}
          >
            {t('media.bg.loop', { state: onOff(current.value.loopAudio) })}
          </Button>
          {range(t('media.bg.volume'), percent(current.value.volume), current.value.volume ?? 1, 0, 1, 0.05, (volume) =>
            onChange(patchBackground(current, 'Audio', { volume })),
          )}
        </>
      )}
      {picking && (
        <MediaPickerModal
          media={media}
          mode={picking}
          onClose={() => setPicking(null)}
          onUpload={onUpload}
          onChoose={(chosen) => {
            const path = toLibraryRelativePath(chosen, appDataDir);
            const type = picking === 'image' ? 'Image' : picking === 'video' ? 'Video' : 'Audio';
            onChange(patchBackground(current, type, { path }));
          }}
        />
      )}
    </div>
  );
}
