// Decks of a daily prayer guide: one deck per day, a title slide, then for every
// intercession a prayer slide and its Scripture slide. Verse text is the local
// Bible's (as the import found it), never the document's.
import type {
  CustomPresentation,
  CustomSlide,
  JsonValue,
  PrayerGuide,
  PrayerGuideDay,
  PrayerGuidePrayer,
  SlideElement,
} from '../../generated/contract';
import {
  ai_default_theme,
  ai_text_element as text,
  emphasis_marks,
  emphasis_to_rich_text,
  type AiTheme,
} from '../../slides/deckPlan';
import type { SlideDoc } from '../../slides/elements';
import { invoke, messageOf } from '../../store/backend';
import { newUuid } from '../../store/items';
import { slideRecord } from './slideRecord';

export const PRAYER_SERIES = 'Orravel Hour of Prayer';
export const VERIFY_REFERENCE = 'Verify this Scripture reference before projection.';

/** The line above a prayer's verses: the passage they cover, or why it needs review. */
export function referenceLabel(prayer: Pick<PrayerGuidePrayer, 'reference' | 'verses'>): string {
  const { verses } = prayer;
  if (verses.length === 0) return `Reference requires review: ${prayer.reference || 'Missing reference'}`;
  const first = verses[0];
  const last = verses[verses.length - 1];
  const start = `${first.book} ${first.chapter}:${first.verse}`;
  if (first.book === last.book && first.chapter === last.chapter && first.verse !== last.verse) {
    return `${start}-${last.verse}`;
  }
  return start;
}

/** The prayer's text as a document; a leading "Father" (any case) stands out, and only that word. */
function prayerText(text: string, accent: string): SlideDoc {
  const lead = /^father\b/i.exec(text);
  if (!lead) return emphasis_to_rich_text(text, [], accent);
  const word = { type: 'text', text: lead[0], marks: emphasis_marks('accent-bold', accent) };
  const rest = text.slice(lead[0].length);
  const content: JsonValue[] = rest ? [word, { type: 'text', text: rest }] : [word];
  return { type: 'doc', content: [{ type: 'paragraph', content }] };
}

function slide(theme: AiTheme, notes: string, elements: SlideElement[]): CustomSlide {
  return slideRecord({ id: newUuid(), background: { ...theme.background }, notes, elements });
}

function prayerSlides(prayer: PrayerGuidePrayer, theme: AiTheme): CustomSlide[] {
  const accent = theme.accentColor;
  const label = referenceLabel(prayer);
  const verses = prayer.verses.map((verse) => verse.text).join(' ');
  return [
    slide(theme, prayer.text, [
      text({
        x: 9,
        y: 14,
        w: 82,
        h: 72,
        z_index: 1,
        role: 'body',
        content: prayerText(prayer.text, accent),
        font_size: 40,
      }),
    ]),
    slide(theme, label, [
      text({
        ...{ x: 10, y: 12, w: 80, h: 12, z_index: 1, role: 'footer' },
        content: emphasis_to_rich_text(label, [], accent),
        font_size: 30,
        bold: true,
        color: accent,
      }),
      text({
        ...{ x: 10, y: 28, w: 80, h: 62, z_index: 2 },
        content: emphasis_to_rich_text(verses || VERIFY_REFERENCE, [], accent),
        font_size: 34,
        font_family: 'Georgia',
        italic: true,
      }),
    ]),
  ];
}

/** One day's deck under new ids: the title slide, then a prayer and a Scripture slide per intercession. */
export function prayerDeckOfDay(day: PrayerGuideDay, sourceName: string): CustomPresentation {
  const theme: AiTheme = {
    ...ai_default_theme,
    id: newUuid(),
    name: 'Prayer Guide',
    background: { ...ai_default_theme.background },
  };
  const accent = theme.accentColor;
  const title = slide(theme, `Imported from ${sourceName}`, [
    text({
      ...{ x: 8, y: 26, w: 84, h: 28, z_index: 1, role: 'title' },
      content: emphasis_to_rich_text(day.title, [], accent),
      font_size: 64,
      bold: true,
    }),
    text({
      ...{ x: 14, y: 58, w: 72, h: 14, z_index: 2, role: 'footer' },
      content: emphasis_to_rich_text(PRAYER_SERIES, [{ text: 'Prayer', style: 'accent-bold' }], accent),
      font_size: 34,
    }),
  ]);
  return {
    id: newUuid(),
    name: `${day.title} — ${PRAYER_SERIES}`,
    version: 2,
    theme,
    masters: null,
    slides: [title, ...day.prayers.flatMap((prayer) => prayerSlides(prayer, theme))],
  };
}

/** The decks of a whole guide, built once: their ids stay fixed for every save attempt. */
export const prayerDecksOf = (guide: PrayerGuide): CustomPresentation[] =>
  guide.days.map((day) => prayerDeckOfDay(day, guide.sourceName));

export interface PrayerGuideCounts {
  days: number;
  prayers: number;
}

export const prayerGuideCounts = (guide: PrayerGuide): PrayerGuideCounts => ({
  days: guide.days.length,
  prayers: guide.days.reduce((sum, day) => sum + day.prayers.length, 0),
});

/** Prayers of a day that have at least one verse. */
export const verifiedPrayers = (day: PrayerGuideDay): number =>
  day.prayers.filter((prayer) => prayer.verses.length > 0).length;

/**
 * Saves every deck not yet saved, all at once. Saving is by id (an upsert), and the ids
 * are the ones built once for this guide, so a retry after a partial failure writes the
 * missing decks and never a second copy of one already saved. `saved` collects the ids
 * stored so far; the first failure's sentence comes back, or null when all are stored.
 */
export async function savePrayerDecks(
  decks: readonly CustomPresentation[],
  saved: Set<string>,
): Promise<string | null> {
  const pending = decks.filter((deck) => !saved.has(deck.id));
  const answers = await Promise.allSettled(
    pending.map((deck) => invoke('save_studio_presentation', { presentation: deck }).then(() => saved.add(deck.id))),
  );
  const failure = answers.find((answer): answer is PromiseRejectedResult => answer.status === 'rejected');
  return failure ? messageOf(failure.reason) : null;
}
