import { describe, expect, it } from 'vitest';
import { applyProgress, isDownloadEvent, type DownloadEvent } from './libraryLogic';
import { enabledVersions, megabytes, shownDefault, toggleDisabled } from './versionsLogic';

describe('Bible versions settings', () => {
  it.each([
    [['KJV', 'WEB'], [], 'WEB', 'WEB'],
    [['KJV', 'WEB'], ['WEB'], 'WEB', 'KJV'],
    [['KJV', 'WEB'], ['KJV', 'WEB'], 'KJV', ''],
    [['KJV', 'WEB'], [], '', 'KJV'],
  ])('available %j, disabled %j, stored %j shows %j', (available, disabled, stored, expected) => {
    expect(shownDefault(enabledVersions(available, disabled), stored)).toBe(expected);
  });

  it('a click removes a disabled code, else appends it', () => {
    expect(toggleDisabled(['KJV', 'WEB'], 'KJV')).toEqual(['WEB']);
    expect(toggleDisabled(['WEB'], 'KJV')).toEqual(['WEB', 'KJV']);
  });

  it('megabytes are rounded', () => {
    expect(megabytes(150 * 1024 * 1024)).toBe(150);
    expect(megabytes(1.6 * 1024 * 1024)).toBe(2);
  });
});

describe('Bible library progress', () => {
  const progress = (model_id: string, done: boolean, error?: string): DownloadEvent => ({
    model_id,
    bytes_downloaded: 1024,
    total_bytes: 2048,
    percent: done ? 100 : 50,
    done,
    ...(error === undefined ? {} : { error }),
  });

  it('keeps the last payload per download and reports the Bible data installed when it finishes', () => {
    let state = applyProgress({}, progress('bible_db', false));
    expect(state).toMatchObject({ finished: false, entries: { bible_db: { percent: 50 } } });
    state = applyProgress(state.entries, progress('theme_bundle', false));
    expect(Object.keys(state.entries)).toEqual(['bible_db', 'theme_bundle']);
    state = applyProgress(state.entries, progress('bible_db', true));
    expect(state).toEqual({ finished: true, entries: { theme_bundle: progress('theme_bundle', false) } });
  });

  it('another download finishing is not the Bible data; a payload with an error is kept', () => {
    expect(applyProgress({}, progress('theme_bundle', true)).finished).toBe(false);
    const failed = applyProgress({}, progress('bible_db', true, 'broken'));
    expect(failed.finished).toBe(false);
    expect(failed.entries.bible_db?.error).toBe('broken');
  });

  it("tells a download's payload from the media import's, which shares the event name", () => {
    expect(isDownloadEvent(progress('bible_db', false))).toBe(true);
    expect(isDownloadEvent({ progress: 0.4 })).toBe(false);
    expect(isDownloadEvent(null)).toBe(false);
  });
});
