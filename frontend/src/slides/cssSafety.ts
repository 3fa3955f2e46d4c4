// The one filter for CSS that slide content carries (inline styles of HTML text,
// text-style marks, paragraph styles, background and shape colours). Properties
// pass only from an allow-list, and a value is dropped when it could fetch or run
// anything: url( and expression(, javascript: and behavior:, and any backslash,
// since a CSS escape (u\72l( is url() hides every word from a text check.

export const KEPT_STYLE_PROPERTIES: ReadonlySet<string> = new Set([
  'color',
  'font-family',
  'font-size',
  'font-weight',
  'font-style',
  'text-align',
  'text-decoration',
  'background-color',
  'line-height',
  'letter-spacing',
  'margin',
  'padding',
  'text-indent',
]);

const UNSAFE_VALUE = /url\s*\(|expression\s*\(|javascript:|behavior\s*:|\\/i;

/** Whether a value from slide content may reach a style as it stands. */
export function isSafeCssValue(value: string): boolean {
  return !UNSAFE_VALUE.test(value);
}

/** The kept declarations of a style attribute's text, property lower-cased, in order. */
export function keptDeclarations(cssText: string): Array<[property: string, value: string]> {
  const kept: Array<[string, string]> = [];
  for (const declaration of cssText.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).trim();
    if (KEPT_STYLE_PROPERTIES.has(property) && value && isSafeCssValue(value)) kept.push([property, value]);
  }
  return kept;
}

/** The tags slide HTML keeps; every other element is replaced by its text. */
export const KEPT_TAGS: ReadonlySet<string> = new Set([
  'P',
  'BR',
  'SPAN',
  'B',
  'STRONG',
  'I',
  'EM',
  'U',
  'H1',
  'H2',
  'H3',
  'UL',
  'OL',
  'LI',
]);
/** The one class slide HTML may keep. */
export const RICH_TEXT_CLASS = 'slide-rich-text';
