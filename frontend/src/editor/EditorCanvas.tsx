// The editor's 16:9 canvas: the slide drawn by the slide renderer, the grid, the
// outlines and handles of the selection, the snap guides and the marquee. One
// pointer handler on the slide hit-tests the elements (rotated boxes, front-most
// first) and runs clicks, moves, resizes, rotations and the marquee; a drag
// changes the deck without a history step and commits one step on release.
import {
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import type { SlideElement } from '../generated/contract';
import { useAreaSize } from '../live/lowerThird/useAreaSize';
import { useConsoleStore } from '../store/consoleStore';
import { useT } from '../ui/i18n/LocaleProvider';
import { SlideView } from '../views/audience/SlideView';
import { useEditor, useEditorShallow, useEditorStore } from './editorContext';
import { codeLabel, usePreflight } from './PreflightPanel';
import { selectedWithMates } from './editorActions';
import { duplicateOne } from './elementOps';
import { shownSlide, type EditorStore } from './editorStore';
import {
  boxOf,
  DRAG_THRESHOLD_PX,
  HANDLES,
  hitTest,
  limitMove,
  marqueeHits,
  normaliseBox,
  resizeBox,
  rotationFromPointer,
  snapToGrid,
  snapToGuides,
  type Box,
  type Handle,
} from './geometry';
import { InlineTextEditor } from './InlineTextEditor';

const FRAME_MARGIN = 80;
const DOUBLE_CLICK_MS = 500;

type Gesture =
  | {
      mode: 'move';
      startX: number;
      startY: number;
      started: boolean;
      pressedId: string;
      starts: Map<string, Box>;
      others: Box[];
      copied: boolean;
    }
  | { mode: 'resize'; startX: number; startY: number; id: string; handle: Handle; start: Box; started: boolean }
  | { mode: 'rotate'; id: string; centre: { x: number; y: number }; started: boolean }
  | { mode: 'marquee'; from: { x: number; y: number }; to: { x: number; y: number }; additive: string[] };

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

function commitGesture(
  store: EditorStore,
  ids: readonly string[],
  snap: (element: SlideElement) => Partial<SlideElement>,
) {
  const wanted = new Set(ids);
  store
    .getState()
    .editElements((elements) =>
      elements.map((element) => (wanted.has(element.id) ? normaliseBox({ ...element, ...snap(element) }) : element)),
    );
}

export function EditorCanvas() {
  const t = useT();
  const store = useEditorStore();
  const frame = useRef<HTMLDivElement>(null);
  const slideRef = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const lastClick = useRef<{ id: string; at: number } | null>(null);
  const [marquee, setMarquee] = useState<{ from: { x: number; y: number }; to: { x: number; y: number } } | null>(null);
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
  const percentAt = (event: { clientX: number; clientY: number }) => {
    const rect = slideRef.current?.getBoundingClientRect();
    if (!rect || rect.width === 0 || rect.height === 0) return { x: 0, y: 0 };
    return { x: ((event.clientX - rect.left) / rect.width) * 100, y: ((event.clientY - rect.top) / rect.height) * 100 };
  };

  const startHandle = (event: ReactPointerEvent, element: SlideElement, handle: Handle | 'rotate') => {
    if (event.button !== 0 || element.locked) return;
    event.stopPropagation();
    event.preventDefault();
    slideRef.current?.setPointerCapture?.(event.pointerId);
    if (handle === 'rotate') {
      const rect = slideRef.current!.getBoundingClientRect();
      const box = boxOf(element);
      const centre = {
        x: rect.left + ((box.x + box.w / 2) / 100) * rect.width,
        y: rect.top + ((box.y + box.h / 2) / 100) * rect.height,
      };
      gesture.current = { mode: 'rotate', id: element.id, centre, started: false };
    } else
      gesture.current = {
        mode: 'resize',
        startX: event.clientX,
        startY: event.clientY,
        id: element.id,
        handle,
        start: boxOf(element),
        started: false,
      };
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const state = store.getState();
    const point = percentAt(event);
    const hit = hitTest(elements, point);
    const toggle = event.ctrlKey || event.metaKey || event.shiftKey;
    if (hit && hit.id === state.editingId) return;
    // The press selects and drags; it never starts a text selection on the slide.
    event.preventDefault();
    frame.current?.focus({ preventScroll: true });
    slideRef.current?.setPointerCapture?.(event.pointerId);
    if (!hit) {
      if (!toggle) {
        state.select([]);
        state.setEditing(null);
      }
      gesture.current = { mode: 'marquee', from: point, to: point, additive: toggle ? state.selection : [] };
      return;
    }
    const now = Date.now();
    const again = lastClick.current?.id === hit.id && now - lastClick.current.at < DOUBLE_CLICK_MS;
    lastClick.current = { id: hit.id, at: now };
    if (toggle) {
      state.select(
        state.selection.includes(hit.id) ? state.selection.filter((id) => id !== hit.id) : [...state.selection, hit.id],
      );
      return;
    }
    if (again && hit.kind === 'text' && !hit.locked && !hit.hidden) {
      state.setEditing(hit.id);
      return;
    }
    const keepSelection = state.selection.includes(hit.id);
    if (!keepSelection) state.select([hit.id]);
    state.setEditing(null);
    if (hit.hidden || hit.locked) return;

    let moving: string[];
    let copied = false;
    if (event.altKey) {
      const result = duplicateOne(elements, hit.id);
      if (!result) return;
      state.editElements(() => result.elements, { record: false });
      state.select([result.copy.id]);
      moving = [result.copy.id];
      copied = true;
    } else moving = keepSelection ? selectedWithMates(store.getState()) : [hit.id];
    const current = shownSlide(store.getState())?.elements ?? [];
    const movingSet = new Set(
      current.filter((element) => moving.includes(element.id) && !element.locked).map((e) => e.id),
    );
    gesture.current = {
      mode: 'move',
      startX: event.clientX,
      startY: event.clientY,
      started: false,
      pressedId: copied ? moving[0] : hit.id,
      starts: new Map(
        current.filter((element) => movingSet.has(element.id)).map((element) => [element.id, boxOf(element)]),
      ),
      others: current.filter((element) => !movingSet.has(element.id) && !element.locked).map(boxOf),
      copied,
    };
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const active = gesture.current;
    if (!active) return;
    const state = store.getState();
    if (active.mode === 'marquee') {
      active.to = percentAt(event);
      setMarquee({ from: active.from, to: active.to });
      return;
    }
    if (active.mode === 'rotate') {
      active.started = true;
      const rotation = rotationFromPointer(active.centre, { x: event.clientX, y: event.clientY });
      state.editElements(
        (list) => list.map((element) => (element.id === active.id ? { ...element, rotation } : element)),
        { record: false },
      );
      return;
    }
    const travelX = event.clientX - active.startX;
    const travelY = event.clientY - active.startY;
    if (!active.started && Math.hypot(travelX, travelY) < DRAG_THRESHOLD_PX) return;
    active.started = true;
    const dx = (travelX / Math.max(1, size.width)) * 100;
    const dy = (travelY / Math.max(1, size.height)) * 100;
    if (active.mode === 'resize') {
      const box = resizeBox(active.start, active.handle, dx, dy);
      state.editElements(
        (list) => list.map((element) => (element.id === active.id ? { ...element, ...box } : element)),
        { record: false },
      );
      return;
    }
    const pressed = active.starts.get(active.pressedId);
    if (!pressed) return;
    const snap = snapToGuides({ ...pressed, x: pressed.x + dx, y: pressed.y + dy }, active.others);
    const move = limitMove([...active.starts.values()], dx + snap.dx, dy + snap.dy);
    state.editElements(
      (list) =>
        list.map((element) => {
          const start = active.starts.get(element.id);
          return start ? { ...element, x: start.x + move.dx, y: start.y + move.dy } : element;
        }),
      { record: false },
    );
    state.set({ guides: snap.guides });
  };

  const onPointerUp = () => {
    const active = gesture.current;
    gesture.current = null;
    if (!active) return;
    const state = store.getState();
    if (active.mode === 'marquee') {
      setMarquee(null);
      const moved = Math.hypot(active.to.x - active.from.x, active.to.y - active.from.y) > 0.5;
      if (moved) state.select([...new Set([...active.additive, ...marqueeHits(elements, active.from, active.to)])]);
      return;
    }
    state.set({ guides: [] });
    if (active.mode === 'move') {
      if (active.started || active.copied)
        commitGesture(store, [...active.starts.keys()], (element) => ({
          x: snapToGrid(boxOf(element).x, state.grid),
          y: snapToGrid(boxOf(element).y, state.grid),
        }));
      return;
    }
    if (!active.started) return;
    if (active.mode === 'resize')
      commitGesture(store, [active.id], (element) => {
        const box = boxOf(element);
        return {
          x: snapToGrid(box.x, state.grid),
          y: snapToGrid(box.y, state.grid),
          w: snapToGrid(box.w, state.grid),
          h: snapToGrid(box.h, state.grid),
        };
      });
    else commitGesture(store, [active.id], () => ({}));
  };

  const onDoubleClick = (event: ReactMouseEvent) => {
    const hit = hitTest(elements, percentAt(event));
    if (hit && hit.kind === 'text' && !hit.locked && !hit.hidden && !(event.ctrlKey || event.metaKey))
      store.getState().setEditing(hit.id);
  };

  const scale = size.height / (referenceHeight > 0 ? referenceHeight : 1080);
  const selected = new Set(selection);
  const mateSet = new Set(mates);
  const editing = elements.find((element) => element.id === editingId) ?? null;
  const gridLines =
    grid > 0
      ? Array.from({ length: Math.floor(100 / grid) - (100 % grid === 0 ? 1 : 0) }, (_, i) => (i + 1) * grid)
      : [];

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
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={onPointerUp}
          onDoubleClick={onDoubleClick}
          data-testid="editor-slide"
        >
          <SlideView
            slide={drawn ?? slide}
            scale={scale}
            appDataDir={appDataDir}
            theme={theme}
            hiddenElementIds={editingId ? [editingId] : undefined}
          />
          {gridLines.map((at) => (
            <div key={`v${at}`} className="qv-editor-grid v" style={{ left: `${at}%` }} />
          ))}
          {gridLines.map((at) => (
            <div key={`h${at}`} className="qv-editor-grid h" style={{ top: `${at}%` }} />
          ))}
          {elements.map((element) => {
            const isSelected = selected.has(element.id);
            const isMate = !isSelected && mateSet.has(element.id);
            const isEditing = element.id === editingId;
            const classes = [
              'qv-editor-outline',
              isEditing ? 'editing' : isSelected ? 'selected' : isMate ? 'mate' : '',
              element.hidden ? 'hidden' : '',
              element.locked ? 'locked' : '',
            ].join(' ');
            return (
              <div
                key={element.id}
                className={classes}
                data-element-id={element.id}
                data-testid="editor-element"
                style={{
                  left: `${element.x}%`,
                  top: `${element.y}%`,
                  width: `${element.w}%`,
                  height: `${element.h}%`,
                  transform: element.rotation ? `rotate(${element.rotation}deg)` : undefined,
                }}
              >
                {element.hidden ? <span className="qv-editor-tag">{t('editor.hidden')}</span> : null}
                {marks.has(element.id) ? <span className="qv-editor-issue-mark">{marks.get(element.id)}</span> : null}
                {isSelected && !isEditing && !element.hidden && !element.locked ? (
                  <>
                    {HANDLES.map((handle) => (
                      <span
                        key={handle}
                        className={`qv-editor-handle ${handle}`}
                        data-handle={handle}
                        onPointerDown={(event) => startHandle(event, element, handle)}
                      />
                    ))}
                    <span
                      className="qv-editor-rotate"
                      title={t('editor.rotate')}
                      aria-label={t('editor.rotate')}
                      data-handle="rotate"
                      onPointerDown={(event) => startHandle(event, element, 'rotate')}
                    />
                    {element.kind === 'text' && selection.length === 1 ? (
                      <span className="qv-editor-hint">{t('editor.dragHint')}</span>
                    ) : null}
                  </>
                ) : null}
              </div>
            );
          })}
          {checkOpen ? (
            <>
              <div className="qv-editor-safe action" title={t('editor.check.actionSafe')}>
                <span>{t('editor.check.actionSafe')}</span>
              </div>
              <div className="qv-editor-safe title" title={t('editor.check.titleSafe')}>
                <span>{t('editor.check.titleSafe')}</span>
              </div>
            </>
          ) : null}
          {guides.map((guide) => (
            <div
              key={`${guide.axis}${guide.at}`}
              className={`qv-editor-guide ${guide.axis}`}
              data-testid="editor-guide"
              style={guide.axis === 'x' ? { left: `${guide.at}%` } : { top: `${guide.at}%` }}
            />
          ))}
          {marquee ? (
            <div
              className="qv-editor-marquee"
              style={{
                left: `${Math.min(marquee.from.x, marquee.to.x)}%`,
                top: `${Math.min(marquee.from.y, marquee.to.y)}%`,
                width: `${Math.abs(marquee.to.x - marquee.from.x)}%`,
                height: `${Math.abs(marquee.to.y - marquee.from.y)}%`,
              }}
            />
          ) : null}
          {editing ? <InlineTextEditor key={editing.id} element={editing} scale={scale} theme={theme} /> : null}
        </div>
      ) : null}
    </div>
  );
}
