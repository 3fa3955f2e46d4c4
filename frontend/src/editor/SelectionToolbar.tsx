// The toolbar's middle part, by selection: several elements (group, ungroup,
// duplicate, delete), one text box (font, size, bold, italic, alignment, colour,
// shadow), one shape (fill, stroke, opacity), one picture or video (change it, loop,
// muted). With nothing selected the add tools show instead. Every change is one
// history step through the editor's element update.
import type { SlideElement } from '../generated/contract';
import { useT } from '../ui/i18n/LocaleProvider';
import { editorActionAvailable, runEditorAction } from './editorActions';
import { useEditorShallow, useEditorStore } from './editorContext';
import { updateElement } from './elementOps';
import { shownSlide, type EditorStore } from './editorStore';
import { GlyphButton } from './GlyphButton';
import { FontPicker, INHERIT_FONT } from './FontPicker';

const FONT_STEP = 2;
const hex = (value: unknown, fallback: string) =>
  typeof value === 'string' && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback;

function update(store: EditorStore, id: string, change: Partial<SlideElement>) {
  // A colour dragged across its picker or a number typed digit by digit is one step.
  store.getState().editElements((elements) => updateElement(elements, id, change), { key: `style:${id}` });
}

function TextTools({ element, availableFonts }: { element: SlideElement; availableFonts: readonly string[] }) {
  const t = useT();
  const store = useEditorStore();
  const size = typeof element.font_size === 'number' ? element.font_size : null;
  const setSize = (value: number) =>
    update(store, element.id, { font_size: Math.min(600, Math.max(8, Math.round(value))) });
  const family = element.font_family && element.font_family !== INHERIT_FONT ? element.font_family : INHERIT_FONT;
  return (
    <>
      <FontPicker
        value={family}
        fonts={availableFonts}
        onChange={(name) => update(store, element.id, { font_family: name })}
      />
      <div className="qv-editor-group qv-editor-glyphs">
        <GlyphButton
          label={t('editor.tool.decreaseFont')}
          disabled={size === null}
          onClick={() => size !== null && setSize(size - FONT_STEP)}
        >
          −
        </GlyphButton>
        <input
          type="number"
          className="qv-editor-number"
          min={8}
          max={600}
          aria-label={t('editor.tool.fontSize')}
          value={size ?? ''}
          onChange={(event) => {
            const value = Number(event.target.value);
            if (event.target.value !== '' && Number.isFinite(value)) setSize(value);
          }}
        />
        <GlyphButton
          label={t('editor.tool.increaseFont')}
          disabled={size === null}
          onClick={() => size !== null && setSize(size + FONT_STEP)}
        >
          +
        </GlyphButton>
      </div>
      <div className="qv-editor-group qv-editor-glyphs">
        <GlyphButton
          label={t('editor.tool.bold')}
          pressed={Boolean(element.bold)}
          onClick={() => update(store, element.id, { bold: !element.bold })}
        >
          <b>B</b>
        </GlyphButton>
        <GlyphButton
          label={t('editor.tool.italic')}
          pressed={Boolean(element.italic)}
          onClick={() => update(store, element.id, { italic: !element.italic })}
        >
          <i>I</i>
        </GlyphButton>
        {(['left', 'center', 'right'] as const).map((align) => (
          <GlyphButton
            key={align}
            label={t(`editor.align.${align}`)}
            pressed={(element.align ?? 'left') === align}
            onClick={() => update(store, element.id, { align })}
          >
            {align === 'left' ? '⟸' : align === 'center' ? '⟺' : '⟹'}
          </GlyphButton>
        ))}
      </div>
      <label className="qv-editor-field">
        {t('editor.tool.color')}
        <input
          type="color"
          value={hex(element.color, '#ffffff')}
          onChange={(event) => update(store, element.id, { color: event.target.value })}
        />
      </label>
      <label className="qv-editor-field">
        <input
          type="checkbox"
          checked={element.shadow !== false}
          onChange={(event) => update(store, element.id, { shadow: event.target.checked })}
        />
        {t('editor.tool.shadow')}
      </label>
    </>
  );
}

function ShapeTools({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const opacity = typeof element.opacity === 'number' ? element.opacity : 1;
  return (
    <>
      <label className="qv-editor-field">
        {t('editor.tool.fill')}
        <input
          type="color"
          value={hex(element.fillColor, '#6366f1')}
          onChange={(event) => update(store, element.id, { fillColor: event.target.value })}
        />
      </label>
      <label className="qv-editor-field">
        {t('editor.tool.stroke')}
        <input
          type="color"
          value={hex(element.strokeColor, '#000000')}
          onChange={(event) => update(store, element.id, { strokeColor: event.target.value })}
        />
        <input
          type="number"
          className="qv-editor-number"
          min={0}
          max={50}
          aria-label={t('editor.tool.strokeWidth')}
          value={element.strokeWidth ?? 0}
          onChange={(event) =>
            update(store, element.id, { strokeWidth: Math.min(50, Math.max(0, Number(event.target.value) || 0)) })
          }
        />
      </label>
      <label className="qv-editor-field">
        {t('editor.tool.opacity')}
        <input
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={opacity}
          onChange={(event) => update(store, element.id, { opacity: Number(event.target.value) })}
        />
        <span className="qv-editor-nowrap">{Math.round(opacity * 100)}%</span>
      </label>
    </>
  );
}

function MediaTools({ element, onPick }: { element: SlideElement; onPick(kind: 'image' | 'video'): void }) {
  const t = useT();
  const store = useEditorStore();
  if (element.kind === 'image')
    return (
      <button type="button" className="qv-editor-tool" onClick={() => onPick('image')}>
        {t('editor.tool.changeImage')}
      </button>
    );
  return (
    <>
      <button type="button" className="qv-editor-tool" onClick={() => onPick('video')}>
        {t('editor.tool.changeVideo')}
      </button>
      <label className="qv-editor-field">
        <input
          type="checkbox"
          checked={element.loop !== false}
          onChange={(event) => update(store, element.id, { loop: event.target.checked })}
        />
        {t('editor.tool.loop')}
      </label>
      <label className="qv-editor-field">
        <input
          type="checkbox"
          checked={element.muted !== false}
          onChange={(event) => update(store, element.id, { muted: event.target.checked })}
        />
        {t('editor.tool.muted')}
      </label>
    </>
  );
}

/** The selection's tools, or null when nothing is selected (the add tools show then). */
export function SelectionToolbar({
  onPick,
  fonts,
}: {
  onPick(kind: 'image' | 'video'): void;
  /** The console's font list, read once by the toolbar's owner. */
  fonts: readonly string[];
}) {
  const t = useT();
  const store = useEditorStore();
  const { selected, count, grouped } = useEditorShallow((state) => {
    const elements = shownSlide(state)?.elements ?? [];
    const only =
      state.selection.length === 1 ? elements.find((element) => element.id === state.selection[0]) : undefined;
    const grouped = elements.some((element) => state.selection.includes(element.id) && Boolean(element.groupId));
    return { selected: only ?? null, count: state.selection.length, grouped };
  });
  if (count === 0) return null;
  if (count > 1)
    return (
      <>
        <span className="qv-editor-muted">{t('editor.selectedCount', { n: count })}</span>
        <button
          type="button"
          className="qv-editor-tool"
          disabled={!editorActionAvailable(store, 'group')}
          onClick={() => runEditorAction(store, 'group')}
        >
          {t('editor.tool.group')}
        </button>
        {grouped ? (
          <button type="button" className="qv-editor-tool" onClick={() => runEditorAction(store, 'ungroup')}>
            {t('editor.tool.ungroup')}
          </button>
        ) : null}
        <button type="button" className="qv-editor-tool" onClick={() => runEditorAction(store, 'duplicate')}>
          {t('editor.tool.duplicate')}
        </button>
        <button type="button" className="qv-editor-tool" onClick={() => runEditorAction(store, 'deleteElements')}>
          {t('editor.tool.delete')}
        </button>
      </>
    );
  if (!selected) return null;
  if (selected.kind === 'text') return <TextTools key={selected.id} element={selected} availableFonts={fonts} />;
  if (selected.kind === 'shape') return <ShapeTools element={selected} />;
  if (selected.kind === 'image' || selected.kind === 'video') return <MediaTools element={selected} onPick={onPick} />;
  return null;
}
