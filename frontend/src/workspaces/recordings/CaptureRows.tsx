// The capture size and rate, and the program-audio input: the rows the recorder and the
// streamer share. Each job names its own titles and hints.
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from './ProgramAudioProvider';
import { CAPTURE_PRESETS, FPS_CHOICES, type CaptureSettings } from './recordingFormat';

export interface CaptureRowsText {
  sizeId: string;
  resolutionTitle: TranslationKey;
  fpsTitle: TranslationKey;
  captureHint: TranslationKey;
  inputTitle: TranslationKey;
  audioHint: TranslationKey;
}

export function CaptureRows(props: {
  capture: CaptureSettings;
  disabled: boolean;
  onCapture(width: number, height: number, fps: number): void;
  text: CaptureRowsText;
}) {
  const t = useT();
  const audio = useProgramAudio();
  const { capture, disabled, onCapture, text } = props;
  const sizeValue = `${capture.width}x${capture.height}`;
  const knownSize = CAPTURE_PRESETS.some((preset) => `${preset.width}x${preset.height}` === sizeValue);
  return (
    <>
      <div className="qv-recorder-row">
        <label htmlFor={text.sizeId}>{t('recorder.capture')}</label>
        <select
          id={text.sizeId}
          title={t(text.resolutionTitle)}
          value={sizeValue}
          disabled={disabled}
          onChange={(event) => {
            const preset = CAPTURE_PRESETS.find((p) => `${p.width}x${p.height}` === event.target.value);
            if (preset) onCapture(preset.width, preset.height, capture.fps);
          }}
        >
          {!knownSize && <option value={sizeValue}>{`${capture.width}×${capture.height}`}</option>}
          {CAPTURE_PRESETS.map((preset) => (
            <option key={preset.label} value={`${preset.width}x${preset.height}`}>
              {preset.label}
            </option>
          ))}
        </select>
        <select
          title={t(text.fpsTitle)}
          aria-label={t(text.fpsTitle)}
          value={capture.fps}
          disabled={disabled}
          onChange={(event) => onCapture(capture.width, capture.height, Number(event.target.value))}
        >
          {FPS_CHOICES.map((fps) => (
            <option key={fps} value={fps}>
              {t('recorder.fps', { fps })}
            </option>
          ))}
        </select>
        <p className="qv-recorder-hint">{t(text.captureHint)}</p>
      </div>
      <div className="qv-recorder-row">
        <label>
          <input type="checkbox" checked={audio.enabled} onChange={(event) => audio.setEnabled(event.target.checked)} />{' '}
          {t('recorder.programAudio')}
        </label>
        <select
          title={t(text.inputTitle)}
          aria-label={t(text.inputTitle)}
          value={audio.device ?? ''}
          disabled={audio.devices.length === 0}
          onChange={(event) => audio.setDevice(event.target.value || null)}
        >
          <option value="">{t('recorder.selectInput')}</option>
          {audio.devices.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        {audio.enabled && audio.device === null && <p className="qv-recorder-warning">{t('recorder.inputNeeded')}</p>}
        <p className="qv-recorder-hint">{t(text.audioHint)}</p>
      </div>
    </>
  );
}
