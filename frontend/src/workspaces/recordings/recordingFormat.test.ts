import { describe, expect, it } from 'vitest';
import { outputConfig } from '../../test/records';
import { captureSettings, formatElapsed, formatSize, withCapture } from './recordingFormat';

describe('recorder formats', () => {
  it.each([
    [0, '0:00'],
    [65, '1:05'],
    [59 * 60 + 5, '59:05'],
    [3600 + 2 * 60 + 3, '1:02:03'],
    [-4, '0:00'],
  ])('elapsed %d s shows %s', (seconds, text) => expect(formatElapsed(seconds)).toBe(text));

  it.each([
    [512, '512 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 300 * 1024, '5.3 MB'],
    [3221225472, '3.00 GB'],
  ])('%d bytes show %s', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it('capture settings come from record-main, else 1920 × 1080 at 30', () => {
    expect(captureSettings([])).toEqual({ width: 1920, height: 1080, fps: 30 });
    const outputs = [outputConfig({ id: 'output' }), outputConfig({ id: 'record-main', capture_fps: 25 })];
    const changed = withCapture(outputs, { width: 2560, height: 1440, fps: 25 });
    expect(changed[0]).toEqual(outputs[0]);
    expect(changed[1].geometry).toEqual({ width: 2560, height: 1440 });
    expect(changed[1].capture_fps).toBe(25);
    expect(captureSettings(changed)).toEqual({ width: 2560, height: 1440, fps: 25 });
  });
});
