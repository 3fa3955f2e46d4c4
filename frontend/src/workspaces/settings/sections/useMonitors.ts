// The monitor list of an open section: asked for when the section opens and
// every few seconds while it stays open. A failed query changes nothing.
import { useEffect, useRef, useState } from 'react';
import type { MonitorInfo } from '../../../generated/contract';
import { invoke } from '../../../store/backend';
import { MONITOR_POLL_MS } from './sectionTypes';

export function useMonitors(onList?: (monitors: MonitorInfo[]) => void): MonitorInfo[] {
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const listener = useRef(onList);
  listener.current = onList;
  useEffect(() => {
    let stopped = false;
    const ask = async () => {
      try {
        const list = await invoke('get_available_monitors');
        if (stopped || !Array.isArray(list)) return;
        setMonitors(list);
        listener.current?.(list);
      } catch {
        // The next poll tries again.
      }
    };
    void ask();
    const timer = setInterval(() => void ask(), MONITOR_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);
  return monitors;
}
