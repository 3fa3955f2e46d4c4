// Checks the record types and key tables against the golden files that the core's
// tests read too: each golden case, parsed and written again from the key tables,
// must give back every one of its three files byte for byte.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { FieldKind } from '../generated/contract';
import { formatFloat, writeRecordText, type TextForm } from './recordText';

const GOLDEN_DIR = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/golden');

const item: FieldKind = { enumOf: 'DisplayItem' };
const background: FieldKind = { enumOf: 'BackgroundSetting' };
const lowerThird: FieldKind = { enumOf: 'LowerThirdData' };

// Every golden case and the record it holds; a case file without a row fails below.
const GOLDEN_KINDS: Record<string, FieldKind> = {
  display_item_verse: item,
  display_item_verse_plain: item,
  display_item_media: item,
  display_item_camera: item,
  display_item_custom_slide: item,
  display_item_custom_slide_minimal: item,
  display_item_timer: item,
  display_item_timer_running: item,
  display_item_song: item,
  display_item_scene_composition: item,
  background_none: background,
  background_color: background,
  background_image: background,
  background_video: background,
  background_camera: background,
  background_audio: background,
  lower_third_nameplate: lowerThird,
  lower_third_lyrics: lowerThird,
  lower_third_free_text: lowerThird,
  prop_list: { list: { record: 'PropItem' } },
  media_item: { record: 'MediaItem' },
  song: { record: 'Song' },
  song_minimal: { record: 'Song' },
  song_stored: { record: 'Song' },
  verse_list: { list: { record: 'Verse' } },
  live_item_update: { record: 'LiveItemUpdatePayload' },
  live_item_update_empty: { record: 'LiveItemUpdatePayload' },
  output_state: { record: 'OutputState' },
  output_state_error: { record: 'OutputState' },
  ai_scripture_saved_session: { record: 'AiScriptureSavedSession' },
  custom_presentation: { record: 'CustomPresentation' },
  presentation_document: { record: 'PresentationDocument' },
  slide_template: { record: 'SlideTemplate' },
};

function golden(name: string, form: TextForm): string {
  return readFileSync(join(GOLDEN_DIR, `${name}.${form}.json`), 'utf8');
}

const caseNames = [
  ...new Set(
    readdirSync(GOLDEN_DIR)
      // A case's three written forms; an ".input.json" file is an input the core's tests read.
      .filter((file) => file.endsWith('.json') && !file.endsWith('.input.json'))
      .map((file) => file.replace(/\.(pretty|compact|value)\.json$/, '')),
  ),
].sort();

describe('golden record files', () => {
  it('has a record kind for every golden case', () => {
    expect(caseNames.filter((name) => !(name in GOLDEN_KINDS))).toEqual([]);
    expect(Object.keys(GOLDEN_KINDS).filter((name) => !caseNames.includes(name))).toEqual([]);
  });

  it.each(caseNames)('%s: each form reads and writes back byte for byte', (name) => {
    const kind = GOLDEN_KINDS[name];
    for (const form of ['pretty', 'compact', 'value'] as const) {
      const text = golden(name, form);
      expect(writeRecordText(JSON.parse(text), kind, form), `${form} from ${form}`).toBe(text);
    }
  });

  it.each(caseNames)('%s: the text forms turn into the value form', (name) => {
    const kind = GOLDEN_KINDS[name];
    const value = golden(name, 'value');
    expect(writeRecordText(JSON.parse(golden(name, 'pretty')), kind, 'value')).toBe(value);
    expect(writeRecordText(JSON.parse(golden(name, 'compact')), kind, 'pretty')).toBe(golden(name, 'pretty'));
  });
});

describe('formatFloat', () => {
  it.each([
    [1080, 64, '1080.0'],
    [1e15, 64, '1000000000000000.0'],
    [12.75, 64, '12.75'],
    [1e-5, 64, '0.00001'],
    [1e16, 64, '1e+16'],
    [1.5e-7, 64, '1.5e-7'],
    [1.25e20, 64, '1.25e+20'],
    [0, 64, '0.0'],
    [-0, 64, '-0.0'],
    [Number.NaN, 64, 'null'],
    [Math.fround(0.1), 32, '0.1'],
    [Math.fround(0.1), 64, '0.10000000149011612'],
    [Math.fround(1e13), 32, '1e+13'],
  ] as const)('%d as %d-bit is %s', (value, bits, expected) => {
    expect(formatFloat(value, bits)).toBe(expected);
  });
});
