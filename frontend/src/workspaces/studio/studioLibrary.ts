// The presentations workspace's library: the operator's sort and favourites, the
// order the list is shown in, and the deck changes that every window hears of.
import type { CustomPresentation, DeckTheme } from '../../generated/contract';
import { createSlideLayout } from '../../slides/layouts';
import { emitWindowEvent, invoke, messageOf, type PresentationSummary } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { PREF_KEYS, readPref, writePref } from '../../store/prefs';
import { readLocale, translate } from '../../ui/i18n/translate';
import { slideRecord } from './slideRecord';

export type DeckSort = 'updated' | 'name' | 'slides';
export type DeckView = 'grid' | 'list';

export interface LibraryPrefs {
  sort: DeckSort;
  view: DeckView;
  favorites: string[];
}

export const DEFAULT_PREFS: LibraryPrefs = { sort: 'updated', view: 'grid', favorites: [] };

/** The stored preferences; anything unreadable falls back field by field. */
export function parsePrefs(text: string | null | undefined): LibraryPrefs {
  let raw: unknown = null;
  try {
    raw = text ? JSON.parse(text) : null;
  } catch {
    raw = null;
  }
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return { ...DEFAULT_PREFS, favorites: [] };
  const { sort, view, favorites } = raw as Record<string, unknown>;
  return {
    sort: sort === 'name' || sort === 'slides' ? sort : 'updated',
    view: view === 'list' ? 'list' : 'grid',
    favorites: Array.isArray(favorites) ? favorites.filter((id): id is string => typeof id === 'string') : [],
  };
}

export const readLibraryPrefs = (): LibraryPrefs => parsePrefs(readPref(PREF_KEYS.presentationLibrary));

export function writeLibraryPrefs(prefs: LibraryPrefs): void {
  writePref(PREF_KEYS.presentationLibrary, JSON.stringify(prefs, null, 2));
}

export function toggleFavorite(prefs: LibraryPrefs, id: string): LibraryPrefs {
  const favorites = prefs.favorites.includes(id)
    ? prefs.favorites.filter((known) => known !== id)
    : [...prefs.favorites, id];
  return { ...prefs, favorites };
}

/** The decks to show: matching the trimmed query (ignoring case), favourites first, then by `sort`. */
export function arrangeDecks(
  list: readonly PresentationSummary[],
  query: string,
  sort: DeckSort,
  favorites: readonly string[],
  locale: string,
): PresentationSummary[] {
  const matches = deckMatches(query, locale);
  const shown = list.filter(matches);
  const favorite = new Set(favorites);
  const collator = new Intl.Collator(locale, { sensitivity: 'base' });
  const byUpdated = (a: PresentationSummary, b: PresentationSummary) => b.updated_at - a.updated_at;
  const bySort =
    sort === 'name'
      ? (a: PresentationSummary, b: PresentationSummary) => collator.compare(a.name, b.name)
      : sort === 'slides'
        ? (a: PresentationSummary, b: PresentationSummary) => b.slide_count - a.slide_count || byUpdated(a, b)
        : byUpdated;
  return shown.sort((a, b) => Number(favorite.has(b.id)) - Number(favorite.has(a.id)) || bySort(a, b));
}

/**
 * Whether a deck's name holds the trimmed query, ignoring case; every deck for a blank query.
 * The sort keeps equal decks in the list's order, so the matches of the arranged list are in
 * the order `arrangeDecks` gives them.
 */
export function deckMatches(query: string, locale: string): (deck: PresentationSummary) => boolean {
  const needle = query.trim().toLocaleLowerCase(locale);
  return needle ? (deck) => deck.name.toLocaleLowerCase(locale).includes(needle) : () => true;
}

export type UpdatedText =
  | { key: 'unavailable' | 'justNow' }
  | { key: 'minutes' | 'hours' | 'days'; count: number }
  | { key: 'date'; date: Date };

/** How long ago a deck was saved (`updatedAt` in whole Unix seconds). */
export function updatedAgo(updatedAt: number, nowMs: number): UpdatedText {
  if (!Number.isFinite(updatedAt) || updatedAt <= 0) return { key: 'unavailable' };
  const ms = updatedAt * 1000;
  const elapsed = Math.max(0, nowMs - ms);
  const minutes = Math.floor(elapsed / 60_000);
  if (minutes < 1) return { key: 'justNow' };
  if (minutes < 60) return { key: 'minutes', count: minutes };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { key: 'hours', count: hours };
  const days = Math.floor(hours / 24);
  if (days < 7) return { key: 'days', count: days };
  return { key: 'date', date: new Date(ms) };
}

const THEME_DEFAULTS: DeckTheme = {
  name: 'Modern Dark',
  defaultFontFamily: 'Arial',
  defaultFontSize: 32,
  titleStyle: { fontFamily: 'Arial', fontSize: 60, color: '#ffffff', bold: true },
  bodyStyle: { fontFamily: 'Arial', fontSize: 32, color: '#ffffff' },
  textColor: '#ffffff',
  accentColor: '#f7b500',
  background: { type: 'color', value: '#101722' },
};

/** A new blank deck, named in the operator's language: one content slide on the dark theme. */
export function newBlankDeck(): CustomPresentation {
  const { id, background, elements } = createSlideLayout('Insert Content');
  return {
    id: newUuid(),
    name: translate(readLocale(readPref(PREF_KEYS.locale)), 'editor.presentationName'),
    version: 2,
    slides: [slideRecord({ id, background, elements })],
    theme: { id: newUuid(), ...THEME_DEFAULTS },
    masters: null,
  };
}

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => value !== null && typeof value === 'object' && !Array.isArray(value);

/** New ids for a list of elements; each group id maps to one new group id within the list. */
function reidentify(elements: unknown): unknown[] {
  if (!Array.isArray(elements)) return [];
  const groups = new Map<string, string>();
  return elements.map((element) => {
    if (!isRec(element)) return element;
    const copy: Rec = { ...element, id: newUuid() };
    if (typeof element.groupId === 'string') {
      if (!groups.has(element.groupId)) groups.set(element.groupId, newUuid());
      copy.groupId = groups.get(element.groupId);
    }
    return copy;
  });
}

/** A copy of a deck under new ids throughout; slides keep pointing at their master's copy. */
export function copyDeck(source: CustomPresentation): CustomPresentation {
  const deck = structuredClone(source);
  const masterIds = new Map<string, string>();
  const masters = Array.isArray(deck.masters)
    ? deck.masters.map((master) => {
        if (!isRec(master)) return master;
        const id = newUuid();
        if (typeof master.id === 'string') masterIds.set(master.id, id);
        return { ...master, id, elements: reidentify(master.elements) };
      })
    : deck.masters;
  return {
    id: newUuid(),
    name: `${deck.name} Copy`,
    version: Math.max(2, deck.version ?? 2),
    theme: isRec(deck.theme) ? { ...deck.theme, id: newUuid() } : deck.theme,
    masters: masters as CustomPresentation['masters'],
    slides: deck.slides.map((slide) => ({
      ...slide,
      id: newUuid(),
      masterRef: slide.masterRef ? (masterIds.get(slide.masterRef) ?? null) : (slide.masterRef ?? null),
      elements: reidentify(slide.elements) as CustomPresentation['slides'][number]['elements'],
    })),
  };
}

/** Saves a copy of the deck and lists it; null after a shown failure. */
export async function duplicateDeck(source: CustomPresentation): Promise<CustomPresentation | null> {
  const deck = copyDeck(source);
  try {
    await invoke('save_studio_presentation', { presentation: deck });
  } catch (error) {
    toast(`Could not duplicate presentation: ${messageOf(error)}`);
    return null;
  }
  await reloadDecks();
  consoleStore.getState().setStudioSlides(deck.id, deck.slides);
  toast(`Created “${deck.name}”`);
  return deck;
}

const toast = (text: string) => consoleStore.getState().setToast(text);

/** Tells every window the whole deck list. */
async function publishList(list: PresentationSummary[]): Promise<void> {
  consoleStore.getState().setStudioList(list);
  await emitWindowEvent('studio-sync', list).catch((error) =>
    toast(`Presentation list not shared: ${messageOf(error)}`),
  );
}

/** The list again from the back end, shared with every window; false after a shown failure. */
export async function reloadDecks(): Promise<boolean> {
  try {
    await publishList(await invoke('list_studio_presentations'));
    return true;
  } catch (error) {
    toast(`Presentations failed to load: ${messageOf(error)}`);
    return false;
  }
}

/** Tells every window a stored deck's slides, so none keeps showing or staging an older copy. */
export async function shareDeckSlides(deck: CustomPresentation): Promise<void> {
  await emitWindowEvent('studio-slides-sync', { id: deck.id, slides: deck.slides }).catch((error) =>
    toast(`Presentation slides not shared: ${messageOf(error)}`),
  );
}

/** After the editor saved: the list and the deck's slides again, in every window; the deck as saved. */
export async function afterEditorSaved(id: string): Promise<CustomPresentation | string> {
  await reloadDecks();
  const deck = await fetchDeck(id);
  if (typeof deck === 'string') toast(`Failed to open presentation: ${deck}`);
  else await shareDeckSlides(deck);
  return deck;
}

/** Saves a new blank deck and adds it to the list; null after a shown failure. */
export async function createBlankDeck(): Promise<CustomPresentation | null> {
  const deck = newBlankDeck();
  try {
    await invoke('save_studio_presentation', { presentation: deck });
  } catch (error) {
    toast(`Failed to create presentation: ${messageOf(error)}`);
    return null;
  }
  const summary: PresentationSummary = {
    id: deck.id,
    name: deck.name,
    slide_count: deck.slides.length,
    version: 2,
    updated_at: Math.floor(Date.now() / 1000),
  };
  await publishList([...consoleStore.getState().studioList, summary]);
  consoleStore.getState().setStudioSlides(deck.id, deck.slides);
  return deck;
}

/**
 * The deck as stored, its slides kept for every view unless `current` says a newer
 * change overtook this read; the error's sentence when it fails.
 */
export async function fetchDeck(id: string, current: () => boolean = () => true): Promise<CustomPresentation | string> {
  try {
    const deck = await invoke('load_studio_presentation', { id });
    if (current()) consoleStore.getState().setStudioSlides(id, deck.slides);
    return deck;
  } catch (error) {
    return messageOf(error);
  }
}

/** The decks whose thumbnails the list shows first: the eight most recently updated not yet loaded. */
export function decksToPreload(
  list: readonly PresentationSummary[],
  loaded: Readonly<Record<string, unknown>>,
): string[] {
  return [...list]
    .sort((a, b) => b.updated_at - a.updated_at)
    .slice(0, 8)
    .map((deck) => deck.id)
    .filter((id) => !Object.hasOwn(loaded, id));
}

/** Loads the decks at once; the ones that fail are left out. */
export async function preloadDecks(ids: readonly string[]): Promise<CustomPresentation[]> {
  const answers = await Promise.allSettled(ids.map((id) => invoke('load_studio_presentation', { id })));
  return answers.flatMap((answer) => (answer.status === 'fulfilled' ? [answer.value] : []));
}

/** The deck as stored; null after a failure shown as `failure` and the error. */
export async function loadDeck(id: string, failure: string): Promise<CustomPresentation | null> {
  const deck = await fetchDeck(id);
  if (typeof deck !== 'string') return deck;
  toast(`${failure}${deck}`);
  return null;
}

/** Deletes a deck (its pictures stay while anything still shows them); false after a failure. */
export async function deleteDeck(id: string): Promise<boolean> {
  try {
    await invoke('delete_studio_presentation', { id });
  } catch (error) {
    toast(`Could not delete presentation: ${messageOf(error)}`);
    return false;
  }
  const state = consoleStore.getState();
  await publishList(state.studioList.filter((deck) => deck.id !== id));
  consoleStore.getState().forgetStudioDeck(id);
  toast('Presentation deleted');
  return true;
}
