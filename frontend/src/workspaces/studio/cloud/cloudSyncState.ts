// The dashboard sync's own state for presentations: which cloud deck became which
// local deck (and at which cloud revision), the cloud decks of a pull as the dialog
// lists them, and the conversion of a cloud content into a local deck. A cloud
// content is outside input: it becomes a deck only through the deck-file reader.
import type { CustomPresentation, JsonValue, PlatformSyncResult } from '../../../generated/contract';
import { readDeckFile, type DeckFileReading } from '../../../editor/deckFile';
import { deckRecord } from '../../../editor/upgrade';
import { isRecord } from '../../../lib/records';
import { PREF_KEYS, readPref, writePref } from '../../../store/prefs';
import { copyDeck } from '../studioLibrary';

/** The dashboard's address, fixed when this copy was packaged; empty when none was given. */
export function dashboardUrl(): string {
  const value: unknown = import.meta.env.VITE_QUORVANE_DASHBOARD_URL;
  return typeof value === 'string' ? value.trim() : '';
}

// ---- Links: cloud deck id → local deck id and the cloud revision imported ----

export interface CloudLink {
  localId: string;
  /** The cloud revision the local deck was made from; null when the dashboard gave none. */
  revision: number | null;
}

export type CloudLinks = ReadonlyMap<string, CloudLink>;

const isRevision = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** The stored links; an unreadable record counts as none and an unreadable entry is left out. */
export function parseLinks(text: string | null | undefined): Map<string, CloudLink> {
  const links = new Map<string, CloudLink>();
  let raw: unknown = null;
  try {
    raw = text ? JSON.parse(text) : null;
  } catch {
    return links;
  }
  if (!isRecord(raw)) return links;
  for (const [cloudId, entry] of Object.entries(raw)) {
    if (!isRecord(entry) || typeof entry.localId !== 'string' || entry.localId === '') continue;
    if (entry.revision !== null && !isRevision(entry.revision)) continue;
    links.set(cloudId, { localId: entry.localId, revision: entry.revision });
  }
  return links;
}

export const readLinks = (): Map<string, CloudLink> => parseLinks(readPref(PREF_KEYS.cloudPresentationLinks));

export function writeLinks(links: CloudLinks): void {
  writePref(PREF_KEYS.cloudPresentationLinks, JSON.stringify(Object.fromEntries(links), null, 2));
}

// ---- The cloud decks of a pull ----

export type CloudDeckStatus = 'new' | 'imported' | 'changed';

export interface CloudDeck {
  cloudId: string;
  name: string;
  /** The full content as the dashboard sent it; undefined until a pull has fetched it. */
  content: JsonValue | undefined;
  slideCount: number | null;
  revision: number | null;
  status: CloudDeckStatus;
  /** The local deck this cloud deck became, while that deck is still in the library. */
  localId: string | null;
}

/**
 * The pulled presentations in the dashboard's order, each with its state against the
 * local library: a link whose local deck was deleted counts as no link.
 */
export function cloudDecksOf(
  result: PlatformSyncResult,
  links: CloudLinks,
  localIds: ReadonlySet<string>,
): CloudDeck[] {
  const decks: CloudDeck[] = [];
  const seen = new Set<string>();
  for (const summary of result.presentations) {
    if (!isRecord(summary) || typeof summary.id !== 'string' || seen.has(summary.id)) continue;
    const cloudId = summary.id;
    seen.add(cloudId);
    const content = Object.hasOwn(result.presentationDetails, cloudId)
      ? result.presentationDetails[cloudId]
      : undefined;
    const detail = isRecord(content) ? content : {};
    const name =
      [detail.name, summary.name].find((value): value is string => typeof value === 'string' && value.trim() !== '') ??
      cloudId;
    const revision = isRevision(detail.revision)
      ? detail.revision
      : isRevision(summary.revision)
        ? summary.revision
        : null;
    const link = links.get(cloudId);
    const localId = link && localIds.has(link.localId) ? link.localId : null;
    decks.push({
      cloudId,
      name,
      content,
      slideCount: Array.isArray(detail.slides) ? detail.slides.length : null,
      revision,
      status: !link || localId === null ? 'new' : link.revision === revision ? 'imported' : 'changed',
      localId,
    });
  }
  return decks;
}

// ---- A cloud content as a local deck ----

export type CloudAction = 'import' | 'update' | 'copy';

/** Why a cloud deck was not made local: the reader's refusal, or no content pulled yet. */
export type CloudRefusal = Exclude<DeckFileReading, { ok: true }> | { ok: false; problem: 'absent' };

/**
 * The local deck for one action: Import and Copy get new ids throughout (as a duplicate
 * does), Update keeps the linked local id. The cloud deck's own version is kept so that
 * the editor still brings an older form up to date.
 */
export function localDeckOf(
  deck: CloudDeck,
  action: CloudAction,
  appDataDir: string | null,
): { ok: true; deck: CustomPresentation } | CloudRefusal {
  if (deck.content === undefined) return { ok: false, problem: 'absent' };
  let text: string;
  try {
    text = JSON.stringify({ presentation: deck.content });
  } catch (error) {
    // A value too deep to write out again is refused like a file too deep to read.
    return { ok: false, problem: 'unreadable', error: error instanceof Error ? error.message : String(error) };
  }
  const reading = readDeckFile(text, appDataDir);
  if (!reading.ok) return reading;
  const read = deckRecord(reading.deck);
  const copy = copyDeck(read);
  const id = action === 'update' && deck.localId ? deck.localId : copy.id;
  // A copy is named as a duplicate is; the others carry the dashboard's name.
  const name = action === 'copy' ? `${deck.name} Copy` : deck.name;
  return { ok: true, deck: { ...copy, id, name, version: read.version } };
}
