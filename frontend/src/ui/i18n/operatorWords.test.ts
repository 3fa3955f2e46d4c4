// Words an operator reads at speed: two buttons that do different things never share a
// label, and Spanish addresses the operator one way (usted) throughout the live tools.
import { describe, expect, it } from 'vitest';
import { en, type TranslationKey } from './en';
import { es } from './es';
import { fr } from './fr';

const tables = { en, es, fr } as const;
const textOf = (locale: keyof typeof tables, key: TranslationKey) => tables[locale][key] ?? en[key];

describe('the words on the live tools', () => {
  it.each(['en', 'es', 'fr'] as const)('in %s, the recorder’s Record is not the top bar’s Save', (locale) => {
    expect(textOf(locale, 'recorder.record')).not.toBe(textOf(locale, 'shell.save'));
    // The empty list tells the operator which button to press by its own label.
    expect(textOf(locale, 'recorder.empty')).toContain(textOf(locale, 'recorder.record'));
  });

  // "Auto NO" leaves a Spanish operator guessing what is automatic; the toggle names it.
  it.each([
    ['es', 'Avance auto: no'],
    ['fr', 'Défilement auto : non'],
  ] as const)('in %s, the lyric auto-advance toggle says what it turns on', (locale, label) => {
    expect(textOf(locale, 'lt.auto') + textOf(locale, 'lt.off')).toBe(label);
  });

  // A tú imperative opening a sentence or following "O", and tú forms that are never usted's.
  const TU_IMPERATIVE =
    /(^|[.:]\s+|[¿¡—]\s*|\bO\s+)(Activa|Abre|Añade|Arrastra|Cierra|Comprueba|Déjalo|Elige|Escribe|Guarda|Haz|Introduce|Prepara|Prueba|Pulsa|Selecciona|Usa)\b|\b(tu|tus|puedes|edites|elijas|arrastra|añade)\b/i;
  const ownedPrefixes = ['lt.', 'streamer.', 'recorder.', 'sheet.', 'sb.'];
  const spanishLiveTools = (Object.keys(es) as TranslationKey[])
    .filter((key) => ownedPrefixes.some((prefix) => key.startsWith(prefix)))
    .map((key) => [key, es[key] ?? ''] as const);

  it.each(spanishLiveTools)('in Spanish, %s speaks to the operator as usted', (_key, text) => {
    expect(text).not.toMatch(TU_IMPERATIVE);
  });
});
