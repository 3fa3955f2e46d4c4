// The inspector beside the canvas. Its title names what it inspects (the one
// selected element, the number selected, the slide, or the master being edited);
// then the layers, the slide, the selected element's layout, text, style and
// motion (or the arrangement of several) and, last, the advanced tools the editor
// hands in. With the check on, the preflight list leads.
import type { ReactNode } from 'react';
import type { SlideElement } from '../../generated/contract';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useFonts } from '../../ui/theme/useFonts';
import { useEditorShallow } from '../editorContext';
import { shownSlide } from '../editorStore';
import { PreflightPanel } from '../PreflightPanel';
import { ArrangeSection } from './ArrangeSection';
import type { Background } from './background';
import { InspectorSection } from './InspectorSection';
import { LayersSection, useLayerName } from './LayersSection';
import { LayoutSection } from './LayoutSection';
import { MotionSection } from './MotionSection';
import { SlideSection } from './SlideSection';
import { StyleSection } from './StyleSection';
import { TextSection } from './TextSection';
import './inspector.css';

const NO_ELEMENTS: SlideElement[] = [];

export interface InspectorProps {
  /** Opens the editor's media picker; `deliver` receives the chosen path (library-relative). */
  onPickMedia(kind: 'image' | 'video', deliver: (path: string) => void): void;
  /** The advanced tools (templates, masters), drawn as the last section, closed at first. */
  advanced?: ReactNode;
  /** The master being edited, or none. */
  editingMaster?: { name: string } | null;
  onEndMasterEditing?(): void;
  /** Where a background change goes while a master is edited. */
  onMasterBackground?(background: Background): void;
}

export function Inspector({
  onPickMedia,
  advanced,
  editingMaster = null,
  onEndMasterEditing,
  onMasterBackground,
}: InspectorProps) {
  const t = useT();
  const { availableFonts } = useFonts();
  const nameOf = useLayerName();
  const { slide, elements, selection, theme, checkOpen } = useEditorShallow((state) => {
    const shown = shownSlide(state);
    return {
      slide: shown,
      elements: shown?.elements ?? NO_ELEMENTS,
      selection: state.selection,
      theme: state.deck.theme,
      checkOpen: state.checkOpen,
    };
  });
  const selected = selection.length === 1 ? (elements.find((element) => element.id === selection[0]) ?? null) : null;
  const single = selected !== null;
  const several = selection.length > 1;

  const title = editingMaster
    ? t('editor.insp.master')
    : selected
      ? nameOf(selected, elements)
      : several
        ? t('editor.insp.elements', { n: selection.length })
        : t('editor.insp.slide');
  const hint = several ? t('editor.insp.groupHint') : selection.length === 0 ? t('editor.insp.selectHint') : null;

  return (
    <aside className="qv-editor-inspector qv-insp" aria-label={t('editor.insp.title')} data-testid="editor-inspector">
      {checkOpen ? <PreflightPanel /> : null}
      <header className="qv-insp-head">
        <span className="qv-insp-kicker">{t('editor.insp.title')}</span>
        <strong className="qv-insp-title" data-testid="inspector-title">
          {title}
        </strong>
        {hint ? <span className="qv-editor-muted qv-insp-hint">{hint}</span> : null}
      </header>
      {editingMaster ? (
        <div className="qv-insp-banner" role="status">
          <span>{t('editor.insp.masterBanner')}</span>
          <button type="button" className="qv-editor-tool" onClick={() => onEndMasterEditing?.()}>
            {t('editor.insp.done')}
          </button>
        </div>
      ) : null}
      <LayersSection elements={elements} selection={selection} defaultOpen={!single} />
      {slide ? (
        <SlideSection
          slide={slide}
          theme={theme}
          fonts={availableFonts}
          defaultOpen={!single}
          editingMaster={editingMaster !== null}
          onMasterBackground={onMasterBackground}
          onPickMedia={onPickMedia}
        />
      ) : null}
      {selected ? (
        <div key={selected.id} className="qv-insp-element">
          <LayoutSection element={selected} />
          {selected.kind === 'text' ? <TextSection element={selected} /> : null}
          <StyleSection element={selected} />
          <MotionSection element={selected} />
        </div>
      ) : null}
      {several ? <ArrangeSection count={selection.length} /> : null}
      {advanced ? (
        <InspectorSection title={t('editor.insp.advanced')} defaultOpen={false}>
          {advanced}
        </InspectorSection>
      ) : null}
    </aside>
  );
}
