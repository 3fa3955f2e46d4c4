// The editor's 16:9 canvas: the slide drawn by the slide renderer, with the overlays
// (grid, outlines and handles, safe areas, guides, marquee) over it and the pointer
// gestures of useCanvasGestures on it; a text box being edited opens in place.
import { useLayoutEffect, useMemo, useRef } from 'react';
import type { SlideElement } from '../generated/contract';
import { useAreaSize } from '../live/lowerThird/useAreaSize';
import { useConsoleStore } from '../store/consoleStore';
import { useT } from '../ui/i18n/LocaleProvider';
import { SlideView } from '../views/audience/SlideView';
import { CanvasGuides, ElementOutlines, GridLines } from './CanvasOverlays';
import { useEditor, useEditorShallow, useEditorStore } from './editorContext';
import { codeLabel, usePreflight } from './PreflightPanel';
import { selectedWithMates } from './editorActions';
import { shownSlide } from './editorStore';
import { useCanvasGestures } from './useCanvasGestures';
import { InlineTextEditor } from './InlineTextEditor';

const FRAME_MARGIN = 80;
const HIDDEN_OPACITY = 0.3;

function withHiddenFaint<T extends { elements: SlideElement[] }>(slide: T): T {
  if (!slide.elements.some((element) => element.hidden)) return slide;
  return {
    ...slide,
    elements: slide.elements.map((element) =>
      element.hidden
        ? {
            ...element,
            hidden: false,
            opacity: (typeof element.opacity === 'number' ? element.opacity : 1) * HIDDEN_OPACITY,
          }
        : element,
    ),
  };
}

/** The slide's size in its frame: the largest 16:9 that fits less the margin, times the zoom. */
export function canvasSize(frameWidth: number, frameHeight: number, zoom: number) {
  const width = Math.max(0, frameWidth - FRAME_MARGIN);
  const height = Math.max(0, frameHeight - FRAME_MARGIN);
  const fitted = Math.min(width, (height * 16) / 9) * zoom;
  const slideWidth = Math.min(fitted, width);
  return { width: slideWidth, height: (slideWidth * 9) / 16 };
}

export function EditorCanvas() {
  const t = useT();
  const store = useEditorStore();
  const frame = useRef<HTMLDivElement>(null);
  const slideRef = useRef<HTMLDivElement>(null);
  const { slide, selection, editingId, grid, zoom, guides, theme } = useEditorShallow((state) => ({
    slide: shownSlide(state),
    selection: state.selection,
    editingId: state.editingId,
    grid: state.grid,
    zoom: state.zoom,
    guides: state.guides,
    theme: state.deck.theme,
  }));
  const mates = useEditorShallow(selectedWithMates);
  const checkOpen = useEditor((state) => state.checkOpen);
  const issues = usePreflight(checkOpen);
  const slideIndex = useEditor((state) => state.slideIndex);
  const marks = new Map<string, string>();
  for (const issue of issues)
    if (issue.slideIndex === slideIndex && issue.elementId && !marks.has(issue.elementId))
      marks.set(issue.elementId, codeLabel(issue.code));
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const referenceHeight = useConsoleStore((state) => state.settings.reference_output_height ?? 1080);

  const frameSize = useAreaSize(frame);
  const size = canvasSize(frameSize?.width ?? 0, frameSize?.height ?? 0, zoom);
  useLayoutEffect(() => {
    if (size.width > 0) store.getState().set({ canvasWidth: size.width });
  }, [size.width, store]);

  const elements = slide?.elements ?? [];
  // The renderer leaves hidden elements out; the editor draws them faintly so they can be found.
  const drawn = useMemo(() => (slide ? withHiddenFaint(slide) : null), [slide]);
  const { marquee, startHandle, slideHandlers } = useCanvasGestures({ store, elements, size, frame, slideRef });
  const scale = size.height / (referenceHeight > 0 ? referenceHeight : 1080);
  const editing = elements.find((element) => element.id === editingId) ?? null;

  return (
    <div
      ref={frame}
      className="qv-editor-frame"
      tabIndex={0}
      role="application"
      aria-label={t('editor.canvas')}
      data-testid="editor-canvas"
      data-editor-canvas=""
    >
      {slide && size.width > 0 ? (
        <div
          ref={slideRef}
          className="qv-editor-slide"
          style={{ width: size.width, height: size.height }}
          {...slideHandlers}
          data-testid="editor-slide"
        >
          <SlideView
            slide={drawn ?? slide}
            scale={scale}
            appDataDir={appDataDir}
            theme={theme}
            hiddenElementIds={editingId ? [editingId] : undefined}
          />
          <GridLines grid={grid} />
          <ElementOutlines
            elements={elements}
            selection={selection}
            mates={mates}
            editingId={editingId}
            marks={marks}
            startHandle={startHandle}
          />
          <CanvasGuides checkOpen={checkOpen} guides={guides} marquee={marquee} />
          {editing ? <InlineTextEditor key={editing.id} element={editing} scale={scale} theme={theme} /> : null}
        </div>
      ) : null}
    </div>
  );
}
