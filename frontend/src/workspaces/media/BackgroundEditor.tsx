// The one background editor: six variants (Inherit, Color, Image, Video, Camera, Audio),
// each starting from its own defaults; a file is chosen from the library through the
// media picker and stored relative to the media folder.
import { useEffect, useState } from 'react';
import type { BackgroundSetting, MediaItem } from '../../generated/contract';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { toLibraryRelativePath } from '../../store/paths';
import { Button } from '../../ui/components/Button';
import { ChoiceGroup } from '../../ui/components/FormControls';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { chooseBackground, fileNameOf, patchBackground, type BackgroundType } from './backgroundRules';
import { MediaPickerModal, type PickMode } from './MediaPickerModal';
import '../library.css';
import './media.css';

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
  testId = 'background-editor',
}: {
  /** The editor's test id; its controls' ids begin with it. */
  testId?: string;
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
    id?: string,
  ) => (
    <label className="qv-lib-row">
      <span>{name}</span>
      <input
        type="range"
        aria-label={name}
        data-testid={id}
        min={min}
        max={max}
        step={step}
        value={amount}
        onChange={(event) => set(Number(event.target.value))}
      />
      <span className="qv-lib-muted">{shown}</span>
    </label>
  );
  const fitChoice = (fit: string, set: (next: string) => void, names: Record<string, string>) => (
    <div className="qv-lib-row">
      <span>{t('media.bg.fit')}</span>
      <ChoiceGroup
        className="qv-lib-row"
        buttonClassName="qv-lib-chip"
        label={t('media.bg.fit')}
        testId={`${testId}-fit`}
        current={fit}
        choices={FITS.map((value) => ({ value, label: names[value] }))}
        onChoose={set}
      />
    </div>
  );
  const fileRow = (mode: PickMode, path: string, clearKey: TranslationKey, clear: () => void) => (
    <div className="qv-lib-row">
      <Button size="sm" variant="ghost" data-testid={`${testId}-pick`} onClick={() => setPicking(mode)}>
        {t(path ? 'media.bg.change' : 'media.bg.pick')}
      </Button>
      {path && (
        <button
          type="button"
          className="qv-lib-chip"
          title={t(clearKey)}
          aria-label={t(clearKey)}
          data-testid={`${testId}-clear`}
          onClick={clear}
        >
          ✕
        </button>
      )}
      {path && <span className="qv-lib-muted">{fileNameOf(path)}</span>}
    </div>
  );
  const percent = (amount: number | null | undefined) => `${Math.round((amount ?? 1) * 100)}%`;
  const ownFitNames = { cover: 'cover', contain: 'contain', fill: 'fill' };
  /** The fit and the opacity of a picture, a video or a camera. */
  const framing = (
    type: 'Image' | 'Video' | 'Camera',
    shown: { objectFit: string; opacity: number | null },
    lowest: number,
    names: Record<string, string>,
  ) => (
    <>
      {fitChoice(shown.objectFit, (objectFit) => onChange(patchBackground(current, type, { objectFit })), names)}
      {range(
        t('media.bg.opacity'),
        percent(shown.opacity),
        shown.opacity ?? 1,
        lowest,
        1,
        0.05,
        (opacity) => onChange(patchBackground(current, type, { opacity })),
        `${testId}-opacity`,
      )}
    </>
  );
  /** An on/off switch reading its name and state. */
  const toggle = (key: TranslationKey, on: boolean, flip: () => void) => (
    <Button size="xs" variant="ghost" aria-pressed={on} onClick={flip}>
      {t(key, { state: onOff(on) })}
    </Button>
  );

  return (
    <div className="qv-media-bg" role="group" aria-label={label}>
      <ChoiceGroup<BackgroundType>
        className="qv-lib-row"
        buttonClassName="qv-lib-chip"
        label={t('media.bg.type')}
        testId={testId}
        current={current.type}
        choices={VARIANTS.map(([type, key]) => ({ value: type, label: t(key) }))}
        onChoose={(type) => onChange(chooseBackground(current, type))}
      />
      {current.type === 'Color' && (
        <label className="qv-lib-row">
          <input
            type="color"
            aria-label={t('media.bg.color')}
            data-testid={`${testId}-color`}
            value={current.value}
            onChange={(event) => onChange({ type: 'Color', value: event.target.value })}
          />
          <span className="qv-lib-muted">{current.value}</span>
        </label>
      )}
      {current.type === 'Image' && (
        <>
          {fileRow('image', current.value.path, 'media.bg.clearImage', () =>
            onChange(patchBackground(null, 'Image', {})),
          )}
          {framing('Image', current.value, 0, {
            cover: t('media.fit.cover'),
            contain: t('media.fit.contain'),
            fill: t('media.fit.fill'),
          })}
        </>
      )}
      {current.type === 'Video' && (
        <>
          {fileRow('video', current.value.path, 'media.bg.clearVideo', () =>
            onChange(patchBackground(current, 'Video', { path: '' })),
          )}
          <div className="qv-lib-row">
            {toggle('media.bg.loop', current.value.loopVideo, () =>
              onChange(patchBackground(current, 'Video', { loopVideo: !current.value.loopVideo })),
            )}
            {toggle('media.bg.muted', current.value.muted, () =>
              onChange(patchBackground(current, 'Video', { muted: !current.value.muted })),
            )}
          </div>
          {framing('Video', current.value, 0.05, ownFitNames)}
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
          <div className="qv-lib-row">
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
            {toggle('media.bg.mirrored', current.value.mirrored, () =>
              onChange(patchBackground(current, 'Camera', { mirrored: !current.value.mirrored })),
            )}
          </div>
          {framing('Camera', current.value, 0.05, ownFitNames)}
        </>
      )}
      {current.type === 'Audio' && (
        <>
          {fileRow('audio', current.value.path, 'media.bg.clearAudio', () =>
            onChange(patchBackground(current, 'Audio', { path: '' })),
          )}
          {toggle('media.bg.loop', current.value.loopAudio, () =>
            onChange(patchBackground(current, 'Audio', { loopAudio: !current.value.loopAudio })),
          )}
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
