// The media elements of the audience frame and of slides let their player go when they
// leave the page.
import { useEffect, useRef } from 'react';

/**
 * Holds the media element of a layer and lets its player go when the layer leaves the
 * page: a removed element keeps its player (the decoder and its frames) until garbage
 * collection, so a service that takes a clip live again and again piled them up.
 */
export function useReleasedMedia(): (element: HTMLMediaElement | null) => void {
  const held = useRef<HTMLMediaElement | null>(null);
  useEffect(
    () => () => {
      const element = held.current;
      if (!element) return;
      element.pause();
      element.removeAttribute('src');
      element.load();
    },
    [],
  );
  return (element) => {
    if (element) held.current = element;
  };
}
