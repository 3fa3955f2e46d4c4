// "Layout" for one selected element: lock, duplicate and delete; its box in percent
// (each change through the box rule); alignment against the slide and the stacking
// order; rotation and flips.
import type { SlideElement } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import { runEditorAction } from '../editorActions';
import { useEditorStore } from '../editorContext';
import { alignSelection, reorderLayer, type Alignment, type LayerMove } from '../elementOps';
import { boxOf } from '../geometry';
import { boundedNumber } from './elementStyle';
import { InspectorGroup, InspectorSection } from './InspectorSection';
import { duplicateElement, editElement } from './inspectorEdits';

const BOX_FIELDS = ['x', 'y', 'w', 'h'] as const;
const ALIGNMENTS: readonly Alignment[] = ['left', 'center', 'right', 'top', 'middle', 'bottom'];
const LAYER_MOVES: readonly LayerMove[] = ['back', 'backward', 'forward', 'front'];

export function LayoutSection({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const box = boxOf(element);
  const locked = Boolean(element.locked);
  const align = (how: Alignment) => store.getState().editElements((list) => alignSelection(list, [element.id], how));
  const layer = (move: LayerMove) => store.getState().editElements((list) => reorderLayer(list, element.id, move));

  return (
    <InspectorSection title={t('editor.insp.layout')}>
      <div className="qv-editor-buttons">
        <button
          type="button"
          aria-pressed={locked}
          onClick={() => editElement(store, element.id, { locked: !locked }, null)}
        >
          {locked ? t('editor.insp.locked') : t('editor.insp.lock')}
        </button>
        <button type="button" onClick={() => duplicateElement(store, element.id)}>
          {t('editor.insp.duplicate')}
        </button>
        <button type="button" disabled={locked} onClick={() => runEditorAction(store, 'deleteElements')}>
          {t('editor.insp.delete')}
        </button>
      </div>
      <InspectorGroup title={t('editor.insp.positionSize')}>
        <div className="qv-insp-grid">
          {BOX_FIELDS.map((field) => (
            <label key={field} className="qv-editor-field">
              {t(`editor.insp.${field}`)}
              <input
                type="number"
                className="qv-editor-number"
                value={Math.round(box[field])}
                onChange={(event) => {
                  const value = boundedNumber(event.target.value, -Infinity, Infinity);
                  if (value !== null) editElement(store, element.id, { [field]: value });
                }}
              />
            </label>
          ))}
        </div>
      </InspectorGroup>
      <InspectorGroup title={t('editor.insp.arrange')}>
        <div className="qv-editor-buttons">
          {ALIGNMENTS.map((how) => (
            <button key={how} type="button" onClick={() => align(how)}>
              {t(`editor.insp.align.${how}`)}
            </button>
          ))}
        </div>
        <div className="qv-editor-buttons">
          {LAYER_MOVES.map((move) => (
            <button key={move} type="button" onClick={() => layer(move)}>
              {t(`editor.insp.layer.${move}`)}
            </button>
          ))}
        </div>
      </InspectorGroup>
      <InspectorGroup title={t('editor.insp.rotateFlip')}>
        <label className="qv-editor-field">
          <input
            type="number"
            className="qv-editor-number"
            aria-label={t('editor.rotate')}
            value={element.rotation ?? 0}
            onChange={(event) => {
              const rotation = boundedNumber(event.target.value, -Infinity, Infinity);
              if (rotation !== null) editElement(store, element.id, { rotation });
            }}
          />
          {t('editor.insp.angleHint')}
        </label>
        <div className="qv-editor-buttons">
          <button
            type="button"
            aria-pressed={Boolean(element.flipX)}
            onClick={() => editElement(store, element.id, { flipX: !element.flipX }, null)}
          >
            {t('editor.insp.flipH')}
          </button>
          <button
            type="button"
            aria-pressed={Boolean(element.flipY)}
            onClick={() => editElement(store, element.id, { flipY: !element.flipY }, null)}
          >
            {t('editor.insp.flipV')}
          </button>
        </div>
      </InspectorGroup>
    </InspectorSection>
  );
}
