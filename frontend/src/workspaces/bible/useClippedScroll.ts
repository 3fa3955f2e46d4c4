// A list that clips instead of scrolling natively, with the wheel and a thin thumb.
import { useEffect, useRef, type RefObject, type WheelEvent } from 'react';

/** The thumb's element, its placing (on scroll) and the wheel handler of the list `list`. */
export function useClippedScroll(list: RefObject<HTMLDivElement | null>) {
  // The list clips instead of scrolling natively: in the embedded web view a native
  // scroller repaints all its rows on every paint of the window (100 ms and more per
  // frame with a long chapter), a clipped one only what changed. The wheel and a thin
  // thumb stand in for the scrollbar; the keys move the selection into view.
  const thumb = useRef<HTMLDivElement>(null);
  const placeThumb = () => {
    const element = list.current;
    const bar = thumb.current;
    if (!element || !bar) return;
    const { scrollTop, scrollHeight, clientHeight } = element;
    const shown = scrollHeight > clientHeight + 1;
    bar.style.display = shown ? 'block' : 'none';
    if (!shown) return;
    const height = Math.max(24, (clientHeight * clientHeight) / scrollHeight);
    bar.style.height = `${height}px`;
    bar.style.transform = `translateY(${(scrollTop / (scrollHeight - clientHeight)) * (clientHeight - height)}px)`;
  };
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    const element = list.current;
    if (!element) return;
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? element.clientHeight : 1;
    element.scrollTop += event.deltaY * unit;
  };
  useEffect(() => {
    const frame = requestAnimationFrame(placeThumb);
    return () => cancelAnimationFrame(frame);
  });
  return { thumb, placeThumb, onWheel };
}
