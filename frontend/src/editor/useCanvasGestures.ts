// The canvas's pointer gestures: one handler on the slide hit-tests the elements
// (rotated boxes, front-most first) and runs clicks, moves, resizes, rotations and the
// marquee; a drag changes the deck without a history step and commits one step on release.
import {
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from 'react';
import type { SlideElement } from '../generated/contract';
import { selectedWithMates } from './editorActions';
import { duplicateOne } from './elementOps';
import { shownSlide, type EditorStore } from './editorStore';
import {
  boxOf,
  DRAG_THRESHOLD_PX,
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

export interface Marquee {
  from: { x: number; y: number };
  to: { x: number; y: number };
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

interface GestureTarget {
  store: EditorStore;
  elements: readonly SlideElement[];
  /** The slide's size on screen, in pixels. */
  size: { width: number; height: number };
  frame: RefObject<HTMLDivElement | null>;
  slideRef: RefObject<HTMLDivElement | null>;
}

export function useCanvasGestures({ store, elements, size, frame, slideRef }: GestureTarget) {
  const gesture = useRef<Gesture | null>(null);
  const lastClick = useRef<{ id: string; at: number } | null>(null);
  const [marquee, setMarquee] = useState<Marquee | null>(null);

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

  return {
    marquee,
    startHandle,
    slideHandlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp,
      onPointerCancel: onPointerUp,
      onDoubleClick,
    },
  };
}
