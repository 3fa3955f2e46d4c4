import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { AiDeckPlan, Verse } from '../generated/contract';
import {
  ai_default_theme,
  deck_plan_to_presentation,
  emphasis_to_rich_text,
  planned_slide_to_slide,
  scripture_label,
} from './deckPlan';
import { plannedSlide } from '../test/records';

const GOLDEN = join(dirname(fileURLToPath(import.meta.url)), 'deckPlan.golden.json');
const ACCENT = ai_default_theme.accentColor;

const planned = plannedSlide;

const verse = (book: string, chapter: number, number: number, text: string): Verse => ({
  book,
  chapter,
  verse: number,
  text,
  version: 'KJV',
});

const FIXTURE: AiDeckPlan = {
  title: ' Grace Abounds ',
  objective: 'Show grace.',
  warnings: [],
  slides: [
    planned('title', { body: 'A season of grace', emphasis: [{ text: 'grace', style: 'accent' }] }),
    planned('scripture', {
      title: 'Love given',
      scriptureReferences: ['John 3:16-17', 'Rom 8:28'],
      emphasis: [{ text: 'loved the world', style: 'accent-bold' }],
      scriptures: [
        {
          reference: 'John 3:16-17',
          verses: [
            verse('John', 3, 16, 'For God so loved the world,'),
            verse('John', 3, 17, 'For God sent not his Son'),
          ],
        },
        { reference: 'Rom 8:28', verses: [verse('Romans', 8, 28, 'And we know that all things work together')] },
      ],
    }),
    planned('scripture', { title: 'Unverified', body: 'No verse was found.', scriptureReferences: ['Hezekiah 1:1'] }),
    planned('quote', { quote: 'Grace is free.', speakerNotes: 'Pause after the quote.' }),
    planned('recap', {
      title: 'Recap',
      bullets: ['Grace saves', 'Grace keeps'],
      emphasis: [{ text: 'keeps', style: 'bold' }],
    }),
    planned('point', { title: 'Live it', body: 'Give grace today.' }),
  ],
};

/** The presentation with its random ids replaced by their order of appearance. */
function withStableIds(value: unknown): unknown {
  const ids = new Map<string, string>();
  return JSON.parse(JSON.stringify(value), (key, field: unknown) => {
    if (key !== 'id' || typeof field !== 'string') return field;
    if (!ids.has(field)) ids.set(field, `id-${ids.size + 1}`);
    return ids.get(field);
  });
}

const textOf = (doc: unknown): string =>
  JSON.stringify(doc)
    .match(/"text":"[^"]*"/g)!
    .map((piece) => JSON.parse(`{${piece}}`).text as string)
    .join('');

describe('deck plan to presentation', () => {
  it('builds the fixture plan into its golden presentation', () => {
    const built = JSON.stringify(withStableIds(deck_plan_to_presentation(FIXTURE)), null, 2) + '\n';
    if (process.env.QV_UPDATE_GOLDENS) writeFileSync(GOLDEN, built);
    expect(built).toBe(readFileSync(GOLDEN, 'utf8'));
  });

  it('names an untitled plan and gives the title slide the plan title', () => {
    const deck = deck_plan_to_presentation({ ...FIXTURE, title: '  ', slides: [planned('title')] });
    expect(deck.name).toBe('AI Presentation');
    const titled = planned_slide_to_slide(planned('title'), { title: 'From the plan' }, ai_default_theme);
    expect(textOf(titled.elements[0].content)).toBe('From the plan');
    expect('notes' in titled).toBe(false);
    expect(deck.theme.id).not.toBe(ai_default_theme.id);
    expect(deck.theme.background).not.toBe(ai_default_theme.background);
  });

  it('marks the longer phrase once and the shorter one elsewhere, in any case', () => {
    const doc = emphasis_to_rich_text(
      'GRACE UPON GRACE, then grace again',
      [
        { text: 'grace', style: 'bold' },
        { text: 'grace upon grace', style: 'accent' },
      ],
      ACCENT,
    );
    expect(doc.content[0]).toEqual({
      type: 'paragraph',
      content: [
        { type: 'text', text: 'GRACE UPON GRACE', marks: [{ type: 'textStyle', attrs: { color: ACCENT } }] },
        { type: 'text', text: ', then ' },
        { type: 'text', text: 'grace', marks: [{ type: 'bold' }] },
        { type: 'text', text: ' again' },
      ],
    });
  });

  it.each([
    ['a capital dotted I before the phrase', 'İSTANBUL is in Türkiye', 'is', 'is'],
    ['several of them', 'İİİ church İİ', 'CHURCH', 'church'],
    ['a phrase that holds one', 'Go to İzmir today', 'İZMIR', 'İzmir'],
  ])('leaves the text intact around %s', (_name, text, phrase, marked) => {
    const doc = emphasis_to_rich_text(text, [{ text: phrase, style: 'bold' }], ACCENT);
    expect(textOf(doc)).toBe(text);
    const nodes = (doc.content[0] as { content: Array<{ text: string; marks?: unknown }> }).content;
    expect(nodes.filter((node) => node.marks).map((node) => node.text)).toEqual([marked]);
  });

  it.each([
    ['one verse', [verse('John', 3, 16, 'a')], 'John 3:16'],
    ['a range in one chapter', [verse('John', 3, 16, 'a'), verse('John', 3, 17, 'b')], 'John 3:16-17'],
    ['a range into the next chapter', [verse('John', 3, 36, 'a'), verse('John', 4, 2, 'b')], 'John 3:36–4:2'],
    ['no verses', [], 'Jn 3'],
  ])('labels %s', (_name, verses, label) => {
    expect(scripture_label({ reference: 'Jn 3', verses })).toBe(label);
  });
});
