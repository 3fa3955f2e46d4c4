// The recorder's pure parts: the capture settings kept in the "record-main" output
// configuration, the presets, and the elapsed-time and size formats.
import type { OutputConfig } from '../../generated/contract';

export const RECORD_CONFIG_ID = 'record-main';

export const CAPTURE_PRESETS: ReadonlyArray<{ label: string; width: number; height: number }> = [
  { label: '1280×720', width: 1280, height: 720 },
  { label: '1600×900', width: 1600, height: 900 },
  { label: '1920×1080', width: 1920, height: 1080 },
  { label: '2560×1440', width: 2560, height: 1440 },
  { label: '3840×2160', width: 3840, height: 2160 },
];

export const FPS_CHOICES: readonly number[] = [24, 25, 30, 50, 60];

export interface CaptureSettings {
  width: number;
  height: number;
  fps: number;
}

/** A capture job's configuration's size and rate ("record-main" unless named); 1920 × 1080
 * at 30 where missing. */
export function captureSettings(outputs: readonly OutputConfig[], configId = RECORD_CONFIG_ID): CaptureSettings {
  const config = outputs.find((output) => output.id === configId);
  return {
    width: config?.geometry?.width || 1920,
    height: config?.geometry?.height || 1080,
    fps: config?.capture_fps || 30,
  };
}

/** The outputs list with the job's configuration ("record-main" unless named) set to the
 * size and rate; the others unchanged. */
export function withCapture(
  outputs: readonly OutputConfig[],
  settings: CaptureSettings,
  configId = RECORD_CONFIG_ID,
): OutputConfig[] {
  return outputs.map((output) =>
    output.id === configId
      ? {
          ...output,
          geometry: { ...output.geometry, width: settings.width, height: settings.height },
          capture_fps: settings.fps,
        }
      : output,
  );
}

const two = (value: number) => String(value).padStart(2, '0');

/** "59:05" under an hour, "1:02:03" from an hour on. */
export function formatElapsed(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(rest)}` : `${minutes}:${two(rest)}`;
}

/** Powers of 1,024: "512 B", "1.5 KB", "12.3 MB", "3.00 GB". */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 * 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  return `${(bytes / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}
