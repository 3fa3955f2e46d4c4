// Whether the hidden capture window is being recorded right now: it opens the cameras of
// what it draws only then, as the projector does while it is shown. Polled, since the
// window follows the recording the way the recorder does.
import { useEffect, useState } from 'react';
import { invoke } from '../../store/backend';

const POLL_MS = 1000;

export function useCaptured(label: string): boolean {
  const [captured, setCaptured] = useState(false);
  useEffect(() => {
    if (label !== 'capture') return undefined;
    let alive = true;
    const look = () =>
      invoke('recording_status').then(
        (status) => alive && setCaptured(status.active && document.visibilityState === 'visible'),
        () => alive && setCaptured(false),
      );
    void look();
    const timer = window.setInterval(() => void look(), POLL_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [label]);
  return captured;
}
