// Holds the window's language: read from "pref_locale", changed by setLocale here and
// followed when another window (the console's settings) stores a new one.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { PREF_KEYS, readPref, writePref } from '../../store/prefs';
import type { TranslationKey } from './en';
import { readLocale, translate, type Locale, type Translate, type Values } from './translate';

interface LocaleValue {
  locale: Locale;
  setLocale(locale: Locale): void;
  t: Translate;
}

const OUTSIDE: LocaleValue = {
  locale: 'en',
  setLocale: () => {},
  t: (key: TranslationKey) => translate('en', key),
};

const LocaleContext = createContext<LocaleValue>(OUTSIDE);

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>(() => readLocale(readPref(PREF_KEYS.locale)));
  const setLocale = useCallback((next: Locale) => {
    setLocaleState(next);
    writePref(PREF_KEYS.locale, next);
  }, []);
  useEffect(() => {
    // Windows share local storage; the storage event reaches every window but the writer.
    const follow = (event: StorageEvent) => {
      if (event.key === PREF_KEYS.locale) setLocaleState(readLocale(event.newValue));
    };
    window.addEventListener('storage', follow);
    return () => window.removeEventListener('storage', follow);
  }, []);
  useEffect(() => {
    // Assistive technology and hyphenation follow the page's language.
    document.documentElement.lang = locale;
  }, [locale]);
  const value = useMemo<LocaleValue>(
    () => ({ locale, setLocale, t: (key: TranslationKey, values?: Values) => translate(locale, key, values) }),
    [locale, setLocale],
  );
  return (
    <LocaleContext.Provider value={value}>
      <div lang={locale} className="locale-root">
        {children}
      </div>
    </LocaleContext.Provider>
  );
}

export const useLocale = (): LocaleValue => useContext(LocaleContext);
export const useT = (): Translate => useContext(LocaleContext).t;
