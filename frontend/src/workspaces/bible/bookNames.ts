// The books of the Bible under their names in the console's languages, so that a
// reference typed in the operator's language ("Marcos 2:1-3", "Jean 3:16") reaches the
// book of whatever translation is open, whose own titles may be in another language.
import type { Locale } from '../../ui/i18n/translate';

/** One book: its names in each language, the usual one first, then other common forms. */
type BookRow = Readonly<Record<Locale, readonly string[]>>;

const row = (en: string, es: string, fr: string): BookRow => ({
  en: en.split('|'),
  es: es.split('|'),
  fr: fr.split('|'),
});

// The English and Spanish names are those of the stored titles (the Spanish ones are the
// Reina-Valera's); the French ones are those of the Louis Segond.
const BOOKS: readonly BookRow[] = [
  row('Genesis', 'Génesis', 'Genèse'),
  row('Exodus', 'Éxodo', 'Exode'),
  row('Leviticus', 'Levítico', 'Lévitique'),
  row('Numbers', 'Números', 'Nombres'),
  row('Deuteronomy', 'Deuteronomio', 'Deutéronome'),
  row('Joshua', 'Josué', 'Josué'),
  row('Judges', 'Jueces', 'Juges'),
  row('Ruth', 'Rut', 'Ruth'),
  row('1 Samuel', '1 Samuel', '1 Samuel'),
  row('2 Samuel', '2 Samuel', '2 Samuel'),
  row('1 Kings', '1 Reyes', '1 Rois'),
  row('2 Kings', '2 Reyes', '2 Rois'),
  row('1 Chronicles', '1 Crónicas', '1 Chroniques'),
  row('2 Chronicles', '2 Crónicas', '2 Chroniques'),
  row('Ezra', 'Esdras', 'Esdras'),
  row('Nehemiah', 'Nehemías', 'Néhémie'),
  row('Esther', 'Ester', 'Esther'),
  row('Job', 'Job', 'Job'),
  row('Psalms|Psalm', 'Salmos|Salmo', 'Psaumes|Psaume'),
  row('Proverbs', 'Proverbios', 'Proverbes'),
  row('Ecclesiastes', 'Eclesiastés', 'Ecclésiaste'),
  row('Song of Solomon|Song of Songs', 'Cantares|Cantar de los Cantares', 'Cantique des cantiques'),
  row('Isaiah', 'Isaías', 'Ésaïe|Isaïe'),
  row('Jeremiah', 'Jeremías', 'Jérémie'),
  row('Lamentations', 'Lamentaciones', 'Lamentations'),
  row('Ezekiel', 'Ezequiel', 'Ézéchiel'),
  row('Daniel', 'Daniel', 'Daniel'),
  row('Hosea', 'Oseas', 'Osée'),
  row('Joel', 'Joel', 'Joël'),
  row('Amos', 'Amós', 'Amos'),
  row('Obadiah', 'Abdías', 'Abdias'),
  row('Jonah', 'Jonás', 'Jonas'),
  row('Micah', 'Miqueas', 'Michée'),
  row('Nahum', 'Nahúm', 'Nahum'),
  row('Habakkuk', 'Habacuc', 'Habacuc'),
  row('Zephaniah', 'Sofonías', 'Sophonie'),
  row('Haggai', 'Hageo', 'Aggée'),
  row('Zechariah', 'Zacarías', 'Zacharie'),
  row('Malachi', 'Malaquías', 'Malachie'),
  row('Tobit', 'Tobías', 'Tobie'),
  row('Judith', 'Judit', 'Judith'),
  row('Esther (Greek)', 'Ester (griego)', 'Esther (grec)'),
  row('Wisdom of Solomon|Wisdom', 'Sabiduría', 'Sagesse'),
  row('Sirach', 'Eclesiástico', 'Siracide|Ecclésiastique'),
  row('Baruch', 'Baruc', 'Baruch'),
  row('1 Maccabees', '1 Macabeos', '1 Maccabées'),
  row('2 Maccabees', '2 Macabeos', '2 Maccabées'),
  row('1 Esdras', '1 Esdras', '1 Esdras'),
  row('Prayer of Manasseh', 'Oración de Manasés', 'Prière de Manassé'),
  row('Psalm 151', 'Salmo 151', 'Psaume 151'),
  row('3 Maccabees', '3 Macabeos', '3 Maccabées'),
  row('2 Esdras', '2 Esdras', '2 Esdras'),
  row('4 Maccabees', '4 Macabeos', '4 Maccabées'),
  row('Matthew', 'Mateo', 'Matthieu'),
  row('Mark', 'Marcos', 'Marc'),
  row('Luke', 'Lucas', 'Luc'),
  row('John', 'Juan', 'Jean'),
  row('Acts', 'Hechos', 'Actes'),
  row('Romans', 'Romanos', 'Romains'),
  row('1 Corinthians', '1 Corintios', '1 Corinthiens'),
  row('2 Corinthians', '2 Corintios', '2 Corinthiens'),
  row('Galatians', 'Gálatas', 'Galates'),
  row('Ephesians', 'Efesios', 'Éphésiens'),
  row('Philippians', 'Filipenses', 'Philippiens'),
  row('Colossians', 'Colosenses', 'Colossiens'),
  row('1 Thessalonians', '1 Tesalonicenses', '1 Thessaloniciens'),
  row('2 Thessalonians', '2 Tesalonicenses', '2 Thessaloniciens'),
  row('1 Timothy', '1 Timoteo', '1 Timothée'),
  row('2 Timothy', '2 Timoteo', '2 Timothée'),
  row('Titus', 'Tito', 'Tite'),
  row('Philemon', 'Filemón', 'Philémon'),
  row('Hebrews', 'Hebreos', 'Hébreux'),
  row('James', 'Santiago', 'Jacques'),
  row('1 Peter', '1 Pedro', '1 Pierre'),
  row('2 Peter', '2 Pedro', '2 Pierre'),
  row('1 John', '1 Juan', '1 Jean'),
  row('2 John', '2 Juan', '2 Jean'),
  row('3 John', '3 Juan', '3 Jean'),
  row('Jude', 'Judas', 'Jude'),
  row('Revelation', 'Apocalipsis', 'Apocalypse'),
];

const LOCALES: readonly Locale[] = ['en', 'es', 'fr'];

/** A name as names compare: lower case, without accents, single spaces. */
export const foldBookName = (name: string): string =>
  name
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase()
    .trim()
    .replace(/\s+/g, ' ');

// Every name of every language, folded, to its book.
const BOOK_OF_NAME: ReadonlyMap<string, BookRow> = new Map(
  BOOKS.flatMap((book) => LOCALES.flatMap((locale) => book[locale].map((name) => [foldBookName(name), book] as const))),
);

/** A name the operator may type, and the translation's title that it stands for. */
export interface BookAlias {
  name: string;
  book: string;
}

let lastAliases: { books: readonly string[]; locale: Locale; aliases: BookAlias[] } | null = null;

/** The names that reach the translation's books: each title as it stands first, then
 *  the book's names in the console's language and in English. A title that is no
 *  known book is reached by its own name only. */
export function bookAliases(books: readonly string[], locale: Locale): BookAlias[] {
  // The picker asks at every key with the same list: the last answer is kept.
  if (lastAliases && lastAliases.books === books && lastAliases.locale === locale) return lastAliases.aliases;
  const aliases: BookAlias[] = books.map((book) => ({ name: book, book }));
  const taken = new Set(books.map(foldBookName));
  for (const book of books) {
    const known = BOOK_OF_NAME.get(foldBookName(book));
    if (!known) continue;
    for (const name of [...known[locale], ...known.en]) {
      const folded = foldBookName(name);
      if (taken.has(folded)) continue;
      taken.add(folded);
      aliases.push({ name, book });
    }
  }
  lastAliases = { books, locale, aliases };
  return aliases;
}
