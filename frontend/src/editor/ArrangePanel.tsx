// The arrange panel beside the canvas: alignment against the slide, layer order,
// group and ungroup for the selection, and the layers list, front-most first, where
// each element can be selected, locked or hidden.
import type { SlideElement } from '../generated/contract';
import { IconButton } from '../ui/components/Button';
import { useT } from '../ui/i18n/LocaleProvider';
import { GlyphButton } from './GlyphButton';
import { PreflightPanel } from './PreflightPanel';
import type { TranslationKey } from '../ui/i18n/en';
import { editorActionAvailable, runEditorAction } from './editorActions';
import { useEditorShallow, useEditorStore } from './editorContext';
import {
  alignSelection,
  lowestSelected,
  reorderLayer,
  sortedByZ,
  updateElement,
  type Alignment,
  type LayerMove,
} from './elementOps';
import { shownSlide } from './editorStore';

const NO_ELEMENTS: SlideElement[] = [];
const ALIGNMENTS: Alignment[] = ['left', 'center', 'right', 'top', 'middle', 'bottom'];
const LAYER_MOVES: LayerMove[] = ['forward', 'backward', 'front', 'back'];
/** A padlock, shut or open. */
function LockGlyph({ shut }: { shut: boolean }) {
  return (
    <svg
      width="14"
      height="14"
      viewBox="0 0 16 16"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
    >
      <rect x="3" y="7" width="10" height="7" rx="1.5" />
      <path d={shut ? 'M5 7V5a3 3 0 0 1 6 0v2' : 'M5 7V5a3 3 0 0 1 5.6-1.5'} />
    </svg>
  );
}

const ALIGN_GLYPH: Record<Alignment, string> = {
  left: '⇤',
  center: '↔',
  right: '⇥',
  top: '⤒',
  middle: '↕',
  bottom: '⤓',
};
const LAYER_GLYPH: Record<LayerMove, string> = { forward: '↑', backward: '↓', front: '⇈', back: '⇊' };

/** An element's name: its own, else its kind and its number among that kind in the slide's order (Text 2). */
export function elementLabel(
  element: SlideElement,
  elements: readonly SlideElement[],
  t: (key: TranslationKey) => string,
): string {
  if (element.name) return element.name;
  const kind = ['text', 'image', 'video', 'shape'].includes(element.kind)
    ? t(`editor.kind.${element.kind}` as TranslationKey)
    : element.kind.charAt(0).toUpperCase() + element.kind.slice(1);
  const number =
    elements.filter((other) => other.kind === element.kind).findIndex((other) => other.id === element.id) + 1;
  return `${kind} ${number}`;
}

export function ArrangePanel() {
  const t = useT();
  const store = useEditorStore();
  const { elements, selection, checkOpen } = useEditorShallow((state) => ({
    elements: shownSlide(state)?.elements ?? NO_ELEMENTS,
    selection: state.selection,
    checkOpen: state.checkOpen,
  }));
  const none = selection.length === 0;
  const target = lowestSelected(elements, selection);
  const align = (how: Alignment) =>
    store.getState().editElements((list) => alignSelection(list, store.getState().selection, how));
  const layer = (id: string, move: LayerMove) => store.getState().editElements((list) => reorderLayer(list, id, move));
  const toggle = (element: SlideElement, key: 'locked' | 'hidden') =>
    store.getState().editElements((list) => updateElement(list, element.id, { [key]: !element[key] }));
  const selectOnly = (id: string) => {
    store.getState().setEditing(null);
    store.getState().select([id]);
  };

  return (
    <aside className="qv-editor-inspector" aria-label={t('editor.arrange')}>
      {checkOpen ? <PreflightPanel /> : null}
      <section>
        <h2>{t('editor.arrange')}</h2>
        <p className="qv-editor-muted">
          {none ? t('editor.noSelection') : t('editor.selectedCount', { n: selection.length })}
        </p>
        <div className="qv-editor-buttons" role="group" aria-label={t('editor.arrange')}>
          {ALIGNMENTS.map((how) => (
            <GlyphButton key={how} label={t(`editor.align.${how}`)} disabled={none} onClick={() => align(how)}>
              {ALIGN_GLYPH[how]}
            </GlyphButton>
          ))}
        </div>
        <div className="qv-editor-buttons" role="group" aria-label={t('editor.layers')}>
          {LAYER_MOVES.map((move) => (
            <GlyphButton
              key={move}
              label={t(`editor.layer.${move}`)}
              disabled={!target}
              onClick={() => target && layer(target.id, move)}
            >
              {LAYER_GLYPH[move]}
            </GlyphButton>
          ))}
          <button
            type="button"
            disabled={!editorActionAvailable(store, 'group')}
            onClick={() => runEditorAction(store, 'group')}
          >
            {t('editor.group')}
          </button>
          <button type="button" disabled={none} onClick={() => runEditorAction(store, 'ungroup')}>
            {t('editor.ungroup')}
          </button>
        </div>
      </section>
      <section className="qv-editor-layers">
        <h2>{t('editor.layers')}</h2>
        <ul>
          {sortedByZ(elements)
            .reverse()
            .map((element) => (
              <li key={element.id} className={selection.includes(element.id) ? 'selected' : undefined}>
                <button
                  type="button"
                  className="qv-editor-layer-name"
                  aria-pressed={selection.includes(element.id)}
                  onClick={() => selectOnly(element.id)}
                >
                  {elementLabel(element, elements, t)}
                  {element.groupId ? <span className="qv-editor-tagchip">{t('editor.groupTag')}</span> : null}
                </button>
                <IconButton
                  icon={element.hidden ? 'eyeOff' : 'eye'}
                  label={element.hidden ? t('editor.show') : t('editor.hide')}
                  title={element.hidden ? t('editor.show') : t('editor.hide')}
                  active={Boolean(element.hidden)}
                  onClick={() => toggle(element, 'hidden')}
                />
                <button
                  type="button"
                  className={`qv-editor-lock${element.locked ? ' on' : ''}`}
                  aria-pressed={Boolean(element.locked)}
                  title={element.locked ? t('editor.unlock') : t('editor.lock')}
                  aria-label={element.locked ? t('editor.unlock') : t('editor.lock')}
                  onClick={() => toggle(element, 'locked')}
                >
                  <LockGlyph shut={Boolean(element.locked)} />
                </button>
              </li>
            ))}
        </ul>
      </section>
    </aside>
  );
}
