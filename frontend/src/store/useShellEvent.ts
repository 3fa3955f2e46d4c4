// Subscribes a component to one event of the shell's bus while it is mounted.
import { useEffect, useRef } from 'react';
import { listenTo, type ConsoleEvent } from './backend';

export function useShellEvent(event: ConsoleEvent, handler: (payload: unknown) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let mounted = true;
    let remove: (() => void) | null = null;
    void listenTo(event, (payload) => {
      if (mounted) latest.current(payload);
    }).then((stop) => {
      // A subscription that completes after the unmount is removed at once.
      if (mounted) remove = stop;
      else stop();
    });
    return () => {
      mounted = false;
      remove?.();
    };
  }, [event]);
}
