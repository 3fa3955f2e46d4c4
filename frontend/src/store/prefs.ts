// The window's local-storage keys. An unreadable value counts as absent and a
// failed write is ignored: preferences never stop the console.

export const PREF_KEYS = {
  locale: 'pref_locale',
  navCollapsed: 'pref_navCollapsed',
  navMoreOpen: 'pref_navMoreOpen',
  bottomDeckHeight: 'pref_bottomDeckH',
  onboarding: 'quorvane_onboarding_v1',
  activeLtTemplateId: 'activeLtTemplateId',
  /** The service plan the console has open; the next start opens it again. */
  activeServiceId: 'activeServiceId',
  /** Set while a console session runs; still set at the next start means it did not end cleanly. */
  sessionOpen: 'quorvane_session_open',
  /** The program-audio input the operator chose (its description). */
  programAudioDevice: 'pref_programAudioDevice',
  /** The presentations workspace's sort, view and favourite decks. */
  presentationLibrary: 'pref_presentationLibraryV1',
  /** Which Dashboard deck became which local deck, and at which Dashboard revision. */
  cloudPresentationLinks: 'pref_cloudPresentationLinksV1',
  /** The presentation brand kit: name, font and three colours. */
  presentationBrandKit: 'pref_presentationBrandKitV1',
} as const;

export type PrefKey = (typeof PREF_KEYS)[keyof typeof PREF_KEYS];

/** The stored text, or null when absent or unreadable; undefined when storage itself cannot be read. */
export function readPref(key: PrefKey): string | null | undefined {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return undefined;
  }
}

export function writePref(key: PrefKey, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // A full or locked storage loses the preference, nothing else.
  }
}

/** The translation the window works in, kept in the window's session storage so that a
 *  reload of the page (after a Bible download) keeps it; a new start begins afresh. */
const SESSION_BIBLE_VERSION = 'session_bibleVersion';

export function readSessionBibleVersion(): string | null {
  try {
    return window.sessionStorage.getItem(SESSION_BIBLE_VERSION);
  } catch {
    return null;
  }
}

export function writeSessionBibleVersion(version: string): void {
  try {
    window.sessionStorage.setItem(SESSION_BIBLE_VERSION, version);
  } catch {
    // Without session storage a reload starts from the default translation.
  }
}
