// The deck tools in the toolbar's always-present part: the smart layout menu (not
// while a master is edited), the brand kit dialog and the outline toggle.
import './decktools.css';
import { useState } from 'react';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useEditor, useEditorStore } from '../editorContext';
import { isEditingMaster, type EditorStore } from '../editorStore';
import { BrandKitDialog } from './BrandKitDialog';
import { applySmartLayout, SMART_LAYOUTS, type SmartLayout } from './smartLayouts';

/** Arranges the current slide by a smart layout: one history step. */
export function applyLayoutToSlide(store: EditorStore, layout: SmartLayout): void {
  const state = store.getState();
  if (isEditingMaster(state)) return;
  state.editElements((elements) => applySmartLayout(elements, layout));
}

export function DeckToolButtons({ fonts }: { fonts: readonly string[] }) {
  const t = useT();
  const store = useEditorStore();
  const editingMaster = useEditor(isEditingMaster);
  const outlineOpen = useEditor((state) => state.outlineOpen);
  const [brandOpen, setBrandOpen] = useState(false);
  return (
    <>
      {editingMaster ? null : (
        <details className="qv-editor-menu">
          <summary>{t('editor.smart.button')}</summary>
          <div className="qv-editor-menu-list" role="menu" aria-label={t('editor.smart.menu')}>
            {SMART_LAYOUTS.map((layout) => (
              <button
                key={layout}
                type="button"
                role="menuitem"
                onClick={(event) => {
                  event.currentTarget.closest('details')?.removeAttribute('open');
                  applyLayoutToSlide(store, layout);
                }}
              >
                {t(`editor.smart.${layout}`)}
              </button>
            ))}
          </div>
        </details>
      )}
      <button type="button" className="qv-editor-tool" onClick={() => setBrandOpen(true)}>
        {t('editor.brand.button')}
      </button>
      <button
        type="button"
        className="qv-editor-tool"
        aria-pressed={outlineOpen}
        onClick={() => store.getState().set({ outlineOpen: !store.getState().outlineOpen })}
      >
        {t('editor.outline.toggle')}
      </button>
      {brandOpen ? <BrandKitDialog fonts={fonts} onClose={() => setBrandOpen(false)} /> : null}
    </>
  );
}
