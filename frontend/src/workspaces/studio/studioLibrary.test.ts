import { describe, expect, it } from 'vitest';
import type { PresentationSummary } from '../../store/backend';
import { PREF_KEYS, writePref } from '../../store/prefs';
import {
  arrangeDecks,
  copyDeck,
  decksToPreload,
  newBlankDeck,
  parsePrefs,
  toggleFavorite,
  updatedAgo,
} from './studioLibrary';

const deck = (id: string, name: string, slide_count = 1, updated_at = 100): PresentationSummary => ({
  id,
  name,
  slide_count,
  version: 2,
  updated_at,
});

const names = (list: PresentationSummary[]) => list.map((d) => d.name);

describe('the order of the deck list', () => {
  const list = [deck('a', 'apple', 3, 10), deck('b', 'Banana', 5, 30), deck('c', 'Äpfel', 5, 20)];

  it.each([
    { sort: 'name' as const, favorites: [], expected: ['Äpfel', 'apple', 'Banana'] },
    { sort: 'name' as const, favorites: ['b'], expected: ['Banana', 'Äpfel', 'apple'] },
    { sort: 'updated' as const, favorites: [], expected: ['Banana', 'Äpfel', 'apple'] },
    // Equal slide counts fall back to the more recent one.
    { sort: 'slides' as const, favorites: [], expected: ['Banana', 'Äpfel', 'apple'] },
    { sort: 'slides' as const, favorites: ['a', 'c'], expected: ['Äpfel', 'apple', 'Banana'] },
  ])('$sort with favourites $favorites', ({ sort, favorites, expected }) => {
    expect(names(arrangeDecks(list, '', sort, favorites, 'en'))).toEqual(expected);
  });

  it('searches the trimmed query ignoring case, and leaves the given list alone', () => {
    const given = [deck('1', 'Alpha'), deck('2', 'ALPHA', 1, 500), deck('3', 'Beta')];
    expect(names(arrangeDecks(given, '  alp  ', 'updated', [], 'en'))).toEqual(['ALPHA', 'Alpha']);
    expect(arrangeDecks(given, '   ', 'updated', [], 'en')).toHaveLength(3);
    expect(names(given)).toEqual(['Alpha', 'ALPHA', 'Beta']);
  });
});

describe('the stored library preferences', () => {
  it.each([
    { text: null, expected: { sort: 'updated', view: 'grid', favorites: [] } },
    { text: '{not json', expected: { sort: 'updated', view: 'grid', favorites: [] } },
    { text: '[1,2]', expected: { sort: 'updated', view: 'grid', favorites: [] } },
    {
      text: '{"sort":"slides","view":"list","favorites":["x",3,null,"y"]}',
      expected: { sort: 'slides', view: 'list', favorites: ['x', 'y'] },
    },
    {
      text: '{"sort":"size","view":"tiles","favorites":"x"}',
      expected: { sort: 'updated', view: 'grid', favorites: [] },
    },
  ])('$text', ({ text, expected }) => {
    expect(parsePrefs(text)).toEqual(expected);
  });

  it('a favourite toggles in and out', () => {
    const once = toggleFavorite(parsePrefs(null), 'x');
    expect(once.favorites).toEqual(['x']);
    expect(toggleFavorite(once, 'x').favorites).toEqual([]);
  });
});

describe('the update time', () => {
  const now = 1_700_000_000_000;
  const at = (secondsAgo: number) => now / 1000 - secondsAgo;
  it.each([
    { updated: 0, expected: { key: 'unavailable' } },
    { updated: Number.NaN, expected: { key: 'unavailable' } },
    { updated: at(59), expected: { key: 'justNow' } },
    { updated: at(-3600), expected: { key: 'justNow' } },
    { updated: at(60), expected: { key: 'minutes', count: 1 } },
    { updated: at(3599), expected: { key: 'minutes', count: 59 } },
    { updated: at(3600 * 23 + 3599), expected: { key: 'hours', count: 23 } },
    { updated: at(86400 * 6), expected: { key: 'days', count: 6 } },
  ])('$updated', ({ updated, expected }) => {
    expect(updatedAgo(updated, now)).toEqual(expected);
  });

  it('a week or more gives the date', () => {
    expect(updatedAgo(at(86400 * 7), now)).toEqual({ key: 'date', date: new Date(at(86400 * 7) * 1000) });
  });
});

it('a blank deck has one slide on its own theme, with fresh ids each time', () => {
  const one = newBlankDeck();
  const two = newBlankDeck();
  expect(one).toMatchObject({ name: 'Untitled Presentation', version: 2 });
  expect(one.slides).toHaveLength(1);
  expect(one.theme).toMatchObject({ name: 'Modern Dark', accentColor: '#f7b500' });
  expect(one.id).not.toBe(two.id);
  expect((one.theme as { id: string }).id).not.toBe((two.theme as { id: string }).id);
});

it.each([
  { locale: 'en', name: 'Untitled Presentation' },
  { locale: 'es', name: 'Presentación sin título' },
  { locale: 'fr', name: 'Présentation sans titre' },
])("a blank deck is named in the operator's language ($locale)", ({ locale, name }) => {
  writePref(PREF_KEYS.locale, locale);
  expect(newBlankDeck().name).toBe(name);
});

it('a copy points its slides at the copied master and keeps each group together under new ids', () => {
  const el = (id: string, groupId: string | null) => ({ id, groupId, kind: 'text' });
  const source = {
    id: 'd',
    name: 'Sunday',
    version: null,
    theme: null,
    masters: [{ id: 'm1', elements: [el('me', null)] }],
    slides: [
      { id: 's1', masterRef: 'm1', elements: [el('a', 'g'), el('b', 'g'), el('c', null)] },
      { id: 's2', masterRef: 'm1', elements: [] },
      { id: 's3', masterRef: 'gone', elements: [] },
    ],
  } as unknown as Parameters<typeof copyDeck>[0];
  const copy = copyDeck(source);
  const masters = copy.masters as Array<{ id: string }>;
  expect(copy).toMatchObject({ name: 'Sunday Copy', version: 2, theme: null });
  expect(copy.id).not.toBe('d');
  expect(masters[0].id).not.toBe('m1');
  expect(copy.slides.map((slide) => slide.masterRef)).toEqual([masters[0].id, masters[0].id, null]);
  const [a, b, c] = copy.slides[0].elements;
  expect(a.groupId).toBe(b.groupId);
  expect(a.groupId).not.toBe('g');
  expect(c.groupId).toBeNull();
  expect(new Set([a.id, b.id, c.id, 'a', 'b', 'c']).size).toBe(6);
  expect(source.slides[0].elements[0].id).toBe('a');
});

it('the preload takes the eight most recent decks not yet loaded', () => {
  const list = Array.from({ length: 10 }, (_, n) => deck(`d${n}`, `Deck ${n}`, 1, n));
  expect(decksToPreload(list, { d9: {}, d5: {} })).toEqual(['d8', 'd7', 'd6', 'd4', 'd3', 'd2']);
});
