// The lookup: the current language, else English, else the key itself; every
// {name} is replaced by the value given under that name.
import { en, type Table, type TranslationKey } from './en';
import { es } from './es';
import { fr } from './fr';

export type Locale = 'en' | 'es' | 'fr';
export const LOCALES: readonly Locale[] = ['en', 'es', 'fr'];
export const LOCALE_NAMES: Record<Locale, string> = { en: 'English', es: 'Español', fr: 'Français' };

const TABLES: Record<Locale, Table> = { en, es, fr };

export type Values = Record<string, string | number>;
export type Translate = (key: TranslationKey, values?: Values) => string;

export function readLocale(stored: string | null | undefined): Locale {
  return stored === 'es' || stored === 'fr' ? stored : 'en';
}

export function translate(locale: Locale, key: TranslationKey, values?: Values): string {
  const text = TABLES[locale][key] ?? en[key] ?? key;
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}
