// In-place editing of one text box: a rich-text editor on the slide schema, laid out
// like the rendered box, with its own undo (200 steps, typing grouped within 600 ms)
// and a small toolbar. The content is committed once, when editing ends, as one
// history step of the deck coalesced under "text:" and the element id.
import { Editor, type JSONContent } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { useEffect, useRef, useState, type CSSProperties, type FocusEvent, type MouseEvent } from 'react';
import type { JsonValue, SlideDocument, SlideElement } from '../generated/contract';
import { contentToSlideDoc } from '../slides/elements';
import { SLIDE_DOC_EXTENSIONS } from '../slides/slideDoc';
import { useT } from '../ui/i18n/LocaleProvider';
import { RICH_TEXT_CLASS, textLook } from '../views/audience/SlideView';
import { useEditorStore } from './editorContext';
import { GlyphButton } from './GlyphButton';

// The renderer's schema with the editing history the text box needs.
const EDIT_EXTENSIONS = [
  StarterKit.configure({ heading: { levels: [1, 2, 3] }, undoRedo: { depth: 200, newGroupDelay: 600 } }),
  ...SLIDE_DOC_EXTENSIONS.slice(1),
];

/** The editor's document as a text box holds it: a "doc" with its blocks. */
const slideDocument = (doc: JSONContent): SlideDocument =>
  doc.content === undefined ? { type: 'doc' } : { type: 'doc', content: doc.content };

const V_ALIGN: Record<string, string> = { top: 'flex-start', middle: 'center', bottom: 'flex-end' };
const FONT_STEP = 2;
const MARKS = [
  ['bold', <b key="b">B</b>],
  ['italic', <i key="i">I</i>],
  ['underline', <u key="u">U</u>],
] as const;
const clampSize = (size: number) => Math.min(600, Math.max(8, Math.round(size)));

type Case = 'upper' | 'lower' | 'title';
const recase = (text: string, how: Case) =>
  how === 'upper'
    ? text.toUpperCase()
    : how === 'lower'
      ? text.toLowerCase()
      : text
          .toLowerCase()
          .replace(/(^|\s)(\p{L})/gu, (_, space: string, letter: string) => space + letter.toUpperCase());

export function InlineTextEditor({
  element,
  scale,
  theme,
}: {
  element: SlideElement;
  scale: number;
  theme: JsonValue | null;
}) {
  const t = useT();
  const store = useEditorStore();
  const host = useRef<HTMLDivElement>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [, redraw] = useState(0);
  const look = textLook(element, theme);

  useEffect(() => {
    if (!host.current) return;
    const original = contentToSlideDoc(element.content);
    const created = new Editor({
      element: host.current,
      extensions: EDIT_EXTENSIONS,
      content: original as Record<string, unknown>,
      autofocus: 'end',
      editorProps: {
        attributes: { class: `slide-text ${RICH_TEXT_CLASS} qv-editor-prose`, 'data-testid': 'editor-inline-text' },
      },
    });
    // A box bold or italic as a whole keeps that look as marks on its text.
    if (element.bold) created.chain().selectAll().setBold().focus('end').run();
    if (element.italic) created.chain().selectAll().setItalic().focus('end').run();
    // The key that opened the editor takes the place of the box's text, as typing on a
    // selected box does in other slide tools; the deck's undo brings the text back.
    const typed = store.getState().typedText;
    if (typed) {
      const end = Math.max(1, created.state.doc.content.size - 1);
      created.chain().setTextSelection({ from: 1, to: end }).insertContent(typed).run();
      // Focused now rather than on the next frame, so the keys typed right after land in the text.
      created.view.focus();
    }
    const onUpdate = () => redraw((n) => n + 1);
    created.on('selectionUpdate', onUpdate);
    created.on('transaction', onUpdate);
    setEditor(created);
    const id = element.id;
    const before = JSON.stringify(original);
    const wasStyled = Boolean(element.bold || element.italic);
    return () => {
      const doc = created.getJSON();
      created.destroy();
      if (JSON.stringify(doc) === before && !wasStyled) return;
      store
        .getState()
        .editElements(
          (list) =>
            list.map((item) =>
              item.id === id ? { ...item, content: slideDocument(doc), bold: false, italic: false } : item,
            ),
          { key: `text:${id}` },
        );
    };
    // The editor is made once per element (the canvas keys it by id).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onBlur = (event: FocusEvent) => {
    // Tab out of the text (not a click on the toolbar) ends editing.
    const next = event.relatedTarget as Node | null;
    if (next && event.currentTarget.contains(next)) return;
    if (next && next instanceof Element && next.closest('[data-editor-canvas]')) store.getState().setEditing(null);
  };

  const currentSize = (): number => {
    const mark = editor?.getAttributes('textStyle').fontSize;
    const points = typeof mark === 'string' ? Number.parseFloat(mark) : NaN;
    return Number.isFinite(points) ? points : look.size;
  };
  const setSize = (size: number) =>
    editor
      ?.chain()
      .focus()
      .setMark('textStyle', { fontSize: `${clampSize(size)}pt` })
      .run();
  const changeCase = (how: Case) => {
    if (!editor) return;
    const { from, to } = editor.state.selection;
    if (from === to) return;
    const text = editor.state.doc.textBetween(from, to, '\n');
    editor.chain().focus().insertContentAt({ from, to }, recase(text, how)).setTextSelection({ from, to }).run();
  };
  const toggle = (name: 'bold' | 'italic' | 'underline') => {
    const chain = editor?.chain().focus();
    if (!chain) return;
    if (name === 'bold') chain.toggleBold().run();
    else if (name === 'italic') chain.toggleItalic().run();
    else chain.toggleUnderline().run();
  };
  const align = (value: 'left' | 'center' | 'right') =>
    editor?.chain().focus().updateAttributes('paragraph', { textAlign: value }).run();
  const color =
    typeof editor?.getAttributes('textStyle').color === 'string' ? editor.getAttributes('textStyle').color : look.color;
  const keep = (event: MouseEvent) => event.preventDefault();

  const boxStyle: CSSProperties = {
    left: `${element.x}%`,
    top: `${element.y}%`,
    width: `${element.w}%`,
    height: `${element.h}%`,
    transform: element.rotation ? `rotate(${element.rotation}deg)` : undefined,
  };
  const size = currentSize();
  return (
    <div
      className="qv-editor-inline"
      style={boxStyle}
      onPointerDown={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onBlur={onBlur}
    >
      <div className="qv-editor-texttools" role="toolbar" aria-label={t('editor.text.font')} onMouseDown={keep}>
        {MARKS.map(([name, glyph]) => (
          <GlyphButton
            key={name}
            label={t(`editor.text.${name}`)}
            pressed={editor?.isActive(name) ?? false}
            onClick={() => toggle(name)}
          >
            {glyph}
          </GlyphButton>
        ))}
        <GlyphButton label={t('editor.text.smaller', { step: FONT_STEP })} onClick={() => setSize(size - FONT_STEP)}>
          A−
        </GlyphButton>
        <span className="qv-editor-size">{Math.round(size)}</span>
        <GlyphButton label={t('editor.text.larger', { step: FONT_STEP })} onClick={() => setSize(size + FONT_STEP)}>
          A+
        </GlyphButton>
        <input
          type="color"
          title={t('editor.text.color')}
          aria-label={t('editor.text.color')}
          value={/^#[0-9a-f]{6}$/i.test(color) ? color : '#ffffff'}
          onChange={(event) => editor?.chain().focus().setColor(event.target.value).run()}
        />
        {(['left', 'center', 'right'] as const).map((value) => (
          <GlyphButton key={value} label={t(`editor.align.${value}`)} onClick={() => align(value)}>
            {value === 'left' ? '⟸' : value === 'center' ? '⟺' : '⟹'}
          </GlyphButton>
        ))}
        <select
          aria-label={t('editor.text.case')}
          title={t('editor.text.case')}
          value=""
          onChange={(event) => {
            if (event.target.value) changeCase(event.target.value as Case);
          }}
        >
          <option value="">{t('editor.text.case')}</option>
          <option value="upper">{t('editor.text.upper')}</option>
          <option value="lower">{t('editor.text.lower')}</option>
          <option value="title">{t('editor.text.title')}</option>
        </select>
      </div>
      <div
        className="slide-text-box qv-editor-inline-box"
        style={
          {
            justifyContent: V_ALIGN[element.v_align ?? ''] ?? 'flex-start',
            fontFamily: look.family,
            fontSize: `${look.size * scale}pt`,
            '--slide-k': String(scale),
            color: look.color,
            textAlign: (element.align || 'left') as CSSProperties['textAlign'],
          } as CSSProperties
        }
      >
        <div ref={host} />
      </div>
    </div>
  );
}
