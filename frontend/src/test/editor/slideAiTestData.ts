// Small records for the assistant's tests: a planned slide with every field empty, and
// verified Scripture made of verses.
import type { AiPlannedSlide, Verse, VerifiedScripture } from '../../generated/contract';

export const planned = (fields: Partial<AiPlannedSlide> = {}): AiPlannedSlide => ({
  kind: 'point',
  title: '',
  body: '',
  bullets: [],
  scriptureReferences: [],
  quote: '',
  attribution: '',
  speakerNotes: '',
  emphasis: [],
  scriptures: [],
  ...fields,
});

export const verse = (book: string, chapter: number, number: number, text: string): Verse => ({
  book,
  chapter,
  verse: number,
  text,
  version: 'KJV',
});

export const scripture = (reference: string, ...verses: Verse[]): VerifiedScripture => ({ reference, verses });
