import { beforeEach, describe, expect, it } from 'vitest';
import type { CustomPresentation, PrayerGuide, PrayerGuidePrayer, Verse } from '../../generated/contract';
import { testTransport } from '../../bridge';
import { callsOf, installFakeBackend } from '../../test/fakeBackend';
import { verse as verseRecord } from '../../test/records';
import { prayerDeckOfDay, prayerDecksOf, referenceLabel, savePrayerDecks, VERIFY_REFERENCE } from './prayerDecks';

const verse = (book: string, chapter: number, number: number, text = `v${number}`): Verse =>
  verseRecord({ book, chapter, verse: number, text });
const prayer = (number: number, text: string, reference: string, verses: Verse[]): PrayerGuidePrayer => ({
  number,
  text,
  reference,
  verses,
});

type Node = { type: string; text?: string; marks?: unknown[]; content?: Node[] };
/** The text runs of an element's document, with whether each one is marked. */
const runs = (content: unknown): Array<[string, boolean]> =>
  ((content as Node).content ?? []).flatMap((paragraph) =>
    (paragraph.content ?? []).map((run): [string, boolean] => [run.text ?? '', (run.marks ?? []).length > 0]),
  );
const textOf = (content: unknown) =>
  runs(content)
    .map(([text]) => text)
    .join('');

describe('the Scripture slide label', () => {
  it.each([
    ['no verse and no reference', prayer(1, 'p', '', []), 'Reference requires review: Missing reference'],
    ['no verse', prayer(1, 'p', 'Hezekiah 9:9', []), 'Reference requires review: Hezekiah 9:9'],
    ['a range in one chapter', prayer(1, 'p', 'x', [verse('John', 3, 16), verse('John', 3, 17)]), 'John 3:16-17'],
    ['one verse', prayer(1, 'p', 'x', [verse('Psalms', 23, 1)]), 'Psalms 23:1'],
    ['two chapters', prayer(1, 'p', 'x', [verse('John', 3, 36), verse('John', 4, 1)]), 'John 3:36'],
  ])('%s', (_name, given, label) => {
    expect(referenceLabel(given)).toBe(label);
  });
});

describe('a daily prayer deck', () => {
  const day = {
    title: 'Monday 5th May 2025',
    prayers: [
      prayer(1, 'FATHER, we thank you for our fathers', '1 John 4:7-8', [
        verse('1 John', 4, 7, 'Beloved, let us love'),
        verse('1 John', 4, 8, 'He that loveth not'),
      ]),
      prayer(2, 'Lord, heal our land', 'Hezekiah 9:9', []),
    ],
  };

  it('has a title slide, then a prayer and a Scripture slide per intercession', () => {
    const deck = prayerDeckOfDay(day, 'week-19');
    expect(deck.name).toBe('Monday 5th May 2025 — Orravel Hour of Prayer');
    expect(deck.version).toBe(2);
    expect(deck.theme).toMatchObject({ name: 'Prayer Guide', accentColor: '#f59e0b' });
    expect(deck.slides).toHaveLength(5);
    const [title, prayer1, scripture1, , scripture2] = deck.slides;
    expect(title.notes).toBe('Imported from week-19');
    expect(title.elements.map((e) => [e.role, e.font_size, e.bold, e.x, e.y, e.w, e.h, e.z_index])).toEqual([
      ['title', 64, true, 8, 26, 84, 28, 1],
      ['footer', 34, false, 14, 58, 72, 14, 2],
    ]);
    expect(runs(title.elements[1].content)).toEqual([
      ['Orravel Hour of ', false],
      ['Prayer', true],
    ]);
    // Only the leading "Father" stands out, not the word inside "fathers".
    expect(prayer1.notes).toBe(day.prayers[0].text);
    expect(runs(prayer1.elements[0].content)).toEqual([
      ['FATHER', true],
      [', we thank you for our fathers', false],
    ]);
    expect(scripture1.notes).toBe('1 John 4:7-8');
    expect(scripture1.elements.map((e) => [e.role, e.font_size, e.font_family, e.color, e.italic])).toEqual([
      ['footer', 30, 'inherit', '#f59e0b', false],
      [null, 34, 'Georgia', 'inherit', true],
    ]);
    expect(textOf(scripture1.elements[1].content)).toBe('Beloved, let us love He that loveth not');
    expect(textOf(scripture2.elements[0].content)).toBe('Reference requires review: Hezekiah 9:9');
    expect(textOf(scripture2.elements[1].content)).toBe(VERIFY_REFERENCE);
    for (const slide of deck.slides) {
      expect(slide.background).toEqual((deck.theme as { background: unknown }).background);
      for (const element of slide.elements) expect(element).toMatchObject({ align: 'center', autoSize: 'shrink' });
    }
    const ids = [deck.id, ...deck.slides.map((s) => s.id), ...deck.slides.flatMap((s) => s.elements.map((e) => e.id))];
    expect(new Set(ids).size).toBe(ids.length);
  });
});

describe('saving the decks of a guide', () => {
  const guide: PrayerGuide = {
    sourceName: 'week',
    warnings: [],
    days: ['Monday', 'Tuesday', 'Wednesday'].map((title) => ({ title, prayers: [prayer(1, 'Lord', '', [])] })),
  };
  beforeEach(() => {
    testTransport().sent.length = 0;
  });

  it('a retry after a partial failure stores each day exactly once', async () => {
    const stored = new Map<string, CustomPresentation>();
    let failTuesday = true;
    installFakeBackend({
      save_studio_presentation: ({ presentation }) => {
        if (failTuesday && presentation.name.startsWith('Tuesday')) throw new Error('database is locked');
        // An insert keyed by id, as the library stores it: a second save of one id replaces it.
        stored.set(presentation.id, presentation);
        return null;
      },
    });
    const decks = prayerDecksOf(guide);
    const saved = new Set<string>();
    expect(await savePrayerDecks(decks, saved)).toBe('database is locked');
    expect([...stored.values()].map((d) => d.name.split(' ')[0])).toEqual(['Monday', 'Wednesday']);

    failTuesday = false;
    expect(await savePrayerDecks(decks, saved)).toBeNull();
    expect([...stored.values()].map((d) => d.name.split(' ')[0]).sort()).toEqual(['Monday', 'Tuesday', 'Wednesday']);
    // The retry sent only the deck that had failed, under its first id.
    const tuesdays = callsOf('save_studio_presentation')
      .map((call) => (call.args.presentation as CustomPresentation).id)
      .filter((id) => id === decks[1].id);
    expect(tuesdays).toHaveLength(2);
    expect(callsOf('save_studio_presentation')).toHaveLength(4);
  });
});
