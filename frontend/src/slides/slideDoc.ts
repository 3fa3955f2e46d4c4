// The slide document schema (Tiptap, built once per window) and the conversions
// between documents and HTML: slideDocToHtml for the documents' HTML form,
// sanitizeSlideHtml for any HTML that slide content carries, htmlToSlideDoc for
// older string content the editor opens. The screen draws documents as React
// elements (SlideView); the HTML form serves conversions and their checks.
import { Extension, getSchema } from '@tiptap/core';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import { DOMParser as DocumentParser, DOMSerializer, Node as DocumentNode, type Schema } from '@tiptap/pm/model';
import StarterKit from '@tiptap/starter-kit';
import { KEPT_TAGS, RICH_TEXT_CLASS, keptDeclarations } from './cssSafety';
import type { JsonValue } from '../generated/contract';
import { FifoCache, SLIDE_TEXT_CACHE_SIZE } from './fifoCache';

/** A text box's rich-text document, as the editor writes it. */
export type SlideDoc = { type: 'doc'; content: JsonValue[] };

/** A text-style attribute drawn as one style declaration. */
function styleAttribute(name: string, attribute: string, property: string) {
  return Extension.create({
    name,
    addGlobalAttributes() {
      return [
        {
          types: ['textStyle'],
          attributes: {
            [attribute]: {
              default: null,
              parseHTML: (element: HTMLElement) => element.style.getPropertyValue(property) || null,
              renderHTML: (attributes: Record<string, unknown>) =>
                attributes[attribute] ? { style: `${property}: ${String(attributes[attribute])}` } : {},
            },
          },
        },
      ];
    },
  });
}

const BLOCKS = ['paragraph', 'heading'];

const paragraphStyleInline = Extension.create({
  name: 'paragraphStyleInline',
  addGlobalAttributes() {
    return [
      {
        types: BLOCKS,
        attributes: {
          dataStyle: {
            default: null,
            parseHTML: (element: HTMLElement) => element.getAttribute('data-style'),
            renderHTML: (attributes: Record<string, unknown>) =>
              attributes.dataStyle ? { style: String(attributes.dataStyle) } : {},
          },
        },
      },
    ];
  },
});

const textAlignment = Extension.create({
  name: 'textAlignment',
  addGlobalAttributes() {
    return [
      {
        types: BLOCKS,
        attributes: {
          textAlign: {
            default: null,
            parseHTML: (element: HTMLElement) => element.style.textAlign || null,
            renderHTML: (attributes: Record<string, unknown>) =>
              attributes.textAlign ? { style: `text-align: ${String(attributes.textAlign)}` } : {},
          },
        },
      },
    ];
  },
});

export const SLIDE_DOC_EXTENSIONS = [
  StarterKit.configure({ heading: { levels: [1, 2, 3] } }),
  TextStyle,
  Color,
  styleAttribute('fontFamilyInline', 'font', 'font-family'),
  styleAttribute('fontSizeInline', 'fontSize', 'font-size'),
  styleAttribute('lineHeightInline', 'lineHeight', 'line-height'),
  paragraphStyleInline,
  textAlignment,
];

let built: { schema: Schema; serializer: DOMSerializer; parser: DocumentParser } | null = null;

// The schema is built on first use and kept: building it is most of a conversion's cost.
function slideSchema() {
  if (!built) {
    const schema = getSchema(SLIDE_DOC_EXTENSIONS);
    built = { schema, serializer: DOMSerializer.fromSchema(schema), parser: DocumentParser.fromSchema(schema) };
  }
  return built;
}

const htmlCache = new FifoCache<string>(SLIDE_TEXT_CACHE_SIZE);
const EMPTY_PARAGRAPH = '<p></p>';

/** A document's HTML after the sanitizer; a document that cannot be converted gives an empty paragraph. */
export function slideDocToHtml(document: unknown): string {
  const key = JSON.stringify(document);
  const cached = htmlCache.get(key);
  if (cached !== undefined) return cached;
  let html = EMPTY_PARAGRAPH;
  try {
    const { schema, serializer } = slideSchema();
    const node = DocumentNode.fromJSON(schema, document);
    const container = window.document.createElement('div');
    container.appendChild(serializer.serializeFragment(node.content, { document: window.document }));
    html = sanitizeSlideHtml(container.innerHTML);
  } catch (error) {
    console.warn('A slide text could not be converted; it is drawn empty.', error);
  }
  htmlCache.set(key, html);
  return html;
}

/** HTML (older string content) as a document of the slide schema. */
export function htmlToSlideDoc(html: string): SlideDoc {
  const { parser } = slideSchema();
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  return parser.parse(body).toJSON() as SlideDoc;
}

const escapeText = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeAttribute = (text: string) => escapeText(text).replace(/"/g, '&quot;');

function rebuild(node: Node): string {
  if (node.nodeType === 3) return escapeText(node.textContent ?? '');
  if (node.nodeType !== 1) return '';
  const element = node as Element;
  if (!KEPT_TAGS.has(element.tagName)) return escapeText(element.textContent ?? '');
  const tag = element.tagName.toLowerCase();
  let attributes = '';
  if ((element.getAttribute('class') ?? '').split(/\s+/).includes(RICH_TEXT_CLASS))
    attributes += ` class="${RICH_TEXT_CLASS}"`;
  const style = keptDeclarations(element.getAttribute('style') ?? '')
    .map(([property, value]) => `${property}: ${value}`)
    .join('; ');
  if (style) attributes += ` style="${escapeAttribute(style)}"`;
  if (tag === 'br') return `<br${attributes}>`;
  return `<${tag}${attributes}>${Array.from(element.childNodes).map(rebuild).join('')}</${tag}>`;
}

/** HTML reduced to the kept tags, the rich-text class and the kept style declarations. */
export function sanitizeSlideHtml(html: string): string {
  if (!html.includes('<')) return html;
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  return Array.from(body.childNodes).map(rebuild).join('');
}
