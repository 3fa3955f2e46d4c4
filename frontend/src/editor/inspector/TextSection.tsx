// "Text" for one selected text element: vertical alignment, following the theme's
// font, and how the text fits its box.
import type { SlideElement } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditorStore } from '../editorContext';
import { InspectorGroup, InspectorSection } from './InspectorSection';
import { editElement, removeElementField } from './inspectorEdits';

const V_ALIGNS = ['top', 'middle', 'bottom'] as const;
const AUTO_SIZES = ['fixed', 'shrink', 'grow'] as const;
const INHERIT = 'inherit';

export function TextSection({ element }: { element: SlideElement }) {
  const t = useT();
  const store = useEditorStore();
  const vAlign = element.v_align ?? 'top';
  const autoSize = AUTO_SIZES.find((size) => size === element.autoSize) ?? 'fixed';
  return (
    <InspectorSection title={t('editor.insp.text')}>
      <InspectorGroup title={t('editor.insp.vAlign')}>
        <div className="qv-editor-buttons">
          {V_ALIGNS.map((how) => (
            <button
              key={how}
              type="button"
              aria-pressed={vAlign === how}
              onClick={() => editElement(store, element.id, { v_align: how }, null)}
            >
              {t(`editor.insp.vAlign.${how}`)}
            </button>
          ))}
        </div>
      </InspectorGroup>
      <label className="qv-editor-field qv-insp-line">
        <input
          type="checkbox"
          checked={element.font_family === INHERIT}
          onChange={(event) =>
            event.target.checked
              ? editElement(store, element.id, { font_family: INHERIT }, null)
              : removeElementField(store, element.id, 'font_family')
          }
        />
        {t('editor.insp.inheritFont')}
      </label>
      <InspectorGroup title={t('editor.insp.autoSize')}>
        <div className="qv-editor-buttons">
          {AUTO_SIZES.map((size) => (
            <button
              key={size}
              type="button"
              aria-pressed={autoSize === size}
              onClick={() => editElement(store, element.id, { autoSize: size }, null)}
            >
              {t(`editor.insp.autoSize.${size}`)}
            </button>
          ))}
        </div>
        <p className="qv-editor-muted qv-insp-note">{t('editor.insp.autoSizeNote')}</p>
      </InspectorGroup>
    </InspectorSection>
  );
}
