// The families offered to operators, the ten web fonts built into the page
// (Latin subset, one variable file each, never fetched from the network) and
// the @font-face rules of the user's own fonts.
import cinzel from '@fontsource-variable/cinzel/files/cinzel-latin-wght-normal.woff2?url';
import ebGaramond from '@fontsource-variable/eb-garamond/files/eb-garamond-latin-wght-normal.woff2?url';
import inter from '@fontsource-variable/inter/files/inter-latin-wght-normal.woff2?url';
import lora from '@fontsource-variable/lora/files/lora-latin-wght-normal.woff2?url';
import merriweather from '@fontsource-variable/merriweather/files/merriweather-latin-wght-normal.woff2?url';
import montserrat from '@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2?url';
import openSans from '@fontsource-variable/open-sans/files/open-sans-latin-wght-normal.woff2?url';
import oswald from '@fontsource-variable/oswald/files/oswald-latin-wght-normal.woff2?url';
import playfair from '@fontsource-variable/playfair-display/files/playfair-display-latin-wght-normal.woff2?url';
import roboto from '@fontsource-variable/roboto/files/roboto-latin-wght-normal.woff2?url';
import type { FontFamily } from '../../store/backend';

export const FONT_FAMILIES = [
  'Inter',
  'Arial',
  'Georgia',
  'Times New Roman',
  'Verdana',
  'Courier New',
  'Montserrat',
  'Oswald',
  'Playfair Display',
  'Roboto',
  'Open Sans',
  'Lora',
  'Merriweather',
  'EB Garamond',
  'Cinzel',
  'Palatino Linotype',
  'Book Antiqua',
  'Garamond',
  'Cambria',
  'Calibri',
  'Segoe UI',
  'Trebuchet MS',
  'Tahoma',
  'Century Gothic',
  'Franklin Gothic Medium',
  'Rockwell',
  'Bahnschrift',
] as const;

const WEB_FONTS: Array<{ family: string; url: string; weights: string }> = [
  { family: 'Inter', url: inter, weights: '100 900' },
  { family: 'Montserrat', url: montserrat, weights: '100 900' },
  { family: 'Oswald', url: oswald, weights: '200 700' },
  { family: 'Playfair Display', url: playfair, weights: '400 900' },
  { family: 'Roboto', url: roboto, weights: '100 900' },
  { family: 'Open Sans', url: openSans, weights: '300 800' },
  { family: 'Lora', url: lora, weights: '400 700' },
  { family: 'Merriweather', url: merriweather, weights: '300 900' },
  { family: 'EB Garamond', url: ebGaramond, weights: '400 800' },
  { family: 'Cinzel', url: cinzel, weights: '400 900' },
];

/** Adds the built-in web fonts to the page once. */
export function installWebFonts(doc: Document = document): void {
  if (doc.getElementById('web-fonts')) return;
  const style = doc.createElement('style');
  style.id = 'web-fonts';
  style.textContent = WEB_FONTS.map(
    ({ family, url, weights }) =>
      `@font-face {\n  font-family: "${family}";\n  src: url("${url}") format("woff2");\n  font-weight: ${weights};\n  font-style: normal;\n  font-display: swap;\n}`,
  ).join('\n\n');
  doc.head.appendChild(style);
}

const BOLD_WORDS = [
  'bold',
  'bd',
  'black',
  'blk',
  'heavy',
  'semibold',
  'semibd',
  'sb',
  'demibold',
  'demibd',
  'demi',
  'med',
];
const ITALIC_WORDS = ['italic', 'it', 'oblique', 'ob'];

function formatHint(fileName: string): string {
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.woff2')) return 'woff2';
  if (lower.endsWith('.woff')) return 'woff';
  if (lower.endsWith('.otf')) return 'opentype';
  return 'truetype';
}

/** The style text for the user's fonts; `assetUrl` turns a local path into a loadable address. */
export function userFontRules(families: FontFamily[], assetUrl: (path: string) => string): string {
  const rules = families.flatMap((family) =>
    family.files.map((file) => {
      const lower = file.file_name.toLowerCase();
      const descriptors = [
        BOLD_WORDS.some((word) => lower.includes(word)) ? '  font-weight: bold;' : null,
        ITALIC_WORDS.some((word) => lower.includes(word)) ? '  font-style: italic;' : null,
      ].filter(Boolean);
      return [
        '@font-face {',
        `  font-family: "${family.family_name.replace(/"/g, '')}";`,
        `  src: url("${assetUrl(file.path)}") format("${formatHint(file.file_name)}");`,
        '  font-display: swap;',
        ...descriptors,
        '}',
      ].join('\n');
    }),
  );
  return rules.length === 0 ? '/* no user fonts */' : rules.join('\n\n');
}

/** The fixed list, then the user families it lacks, sorted in the locale's order. */
export function availableFonts(families: FontFamily[], locale: string): string[] {
  const fixed = new Set<string>(FONT_FAMILIES);
  const extra = [...new Set(families.map((family) => family.family_name))].filter((name) => !fixed.has(name));
  extra.sort((a, b) => a.localeCompare(b, locale));
  return [...FONT_FAMILIES, ...extra];
}

export function writeUserFontRules(text: string, doc: Document = document): void {
  let style = doc.getElementById('user-fonts');
  if (!style) {
    style = doc.createElement('style');
    style.id = 'user-fonts';
    doc.head.appendChild(style);
  }
  if (style.textContent !== text) style.textContent = text;
}
