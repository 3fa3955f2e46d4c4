// The window's keyboard scopes: one key listener hands each key press to the
// registered scopes, highest priority first (equal priorities in registration
// order); a scope that marks the press handled stops the walk.
import { useEffect, useRef } from 'react';

export interface KeyboardScope {
  id: string;
  priority: number;
  match(event: KeyboardEvent): boolean;
  handle(event: KeyboardEvent): void;
}

const scopes: Array<KeyboardScope & { order: number }> = [];
let order = 0;
let installed = false;

export function dispatchKey(event: KeyboardEvent): void {
  for (const scope of [...scopes]) {
    if (!scope.match(event)) continue;
    scope.handle(event);
    if (event.defaultPrevented) return;
  }
}

export function registerScope(scope: KeyboardScope): () => void {
  const entry = { ...scope, order: order++ };
  scopes.push(entry);
  scopes.sort((a, b) => b.priority - a.priority || a.order - b.order);
  if (!installed) {
    installed = true;
    window.addEventListener('keydown', dispatchKey);
  }
  return () => {
    const index = scopes.indexOf(entry);
    if (index >= 0) scopes.splice(index, 1);
  };
}

/** Registers a scope while the component is mounted; the newest match and handler are used. */
export function useKeyboardScope(
  id: string,
  priority: number,
  match: KeyboardScope['match'],
  handle: KeyboardScope['handle'],
): void {
  const latest = useRef({ match, handle });
  latest.current = { match, handle };
  useEffect(
    () =>
      registerScope({
        id,
        priority,
        match: (event) => latest.current.match(event),
        handle: (event) => latest.current.handle(event),
      }),
    [id, priority],
  );
}
