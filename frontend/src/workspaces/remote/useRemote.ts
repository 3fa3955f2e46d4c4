// The remote control as its workspace follows it: the status (asked for on opening, every 4 s
// while the server is on, and at once after each device event), a pending flag while an action
// runs, the sentence of the last failure, and the actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RemoteStatus } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { OFF_STATUS } from './remoteModel';
import { refreshRemoteStatus } from './remoteStatus';

export const POLL_MS = 4000;

type RemoteAction = 'remote_enable' | 'remote_disable' | 'remote_regenerate_pairing';

export interface RemoteValue {
  status: RemoteStatus;
  loaded: boolean;
  pending: boolean;
  failure: string | null;
  run(action: RemoteAction): Promise<void>;
}

const FAILURE_KEY = {
  remote_enable: 'remote.error.enable',
  remote_disable: 'remote.error.disable',
  remote_regenerate_pairing: 'remote.error.regenerate',
} as const;

export function useRemote(): RemoteValue {
  const t = useT();
  const stored = useConsoleStore((state) => state.remoteStatus);
  const [loaded, setLoaded] = useState(stored !== null);
  const [pending, setPending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [pollFailure, setPollFailure] = useState<string | null>(null);
  const alive = useRef(true);

  const refresh = useCallback(async () => {
    try {
      await refreshRemoteStatus();
      if (!alive.current) return;
      setLoaded(true);
      setPollFailure(null);
    } catch (error) {
      if (alive.current) setPollFailure(t('remote.error.status', { message: messageOf(error) }));
    }
  }, [t]);

  useEffect(() => {
    alive.current = true;
    void refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);

  // Switching on answers the status itself, so the poll waits its first 4 s.
  const enabled = stored?.enabled ?? false;
  useEffect(() => {
    if (!enabled) return undefined;
    const poll = window.setInterval(() => void refresh(), POLL_MS);
    return () => window.clearInterval(poll);
  }, [enabled, refresh]);

  const run = useCallback(
    async (action: RemoteAction) => {
      setPending(true);
      setFailure(null);
      try {
        consoleStore.getState().setRemoteStatus(await invoke(action));
        if (alive.current) setLoaded(true);
      } catch (error) {
        if (alive.current) setFailure(t(FAILURE_KEY[action], { message: messageOf(error) }));
      } finally {
        if (alive.current) setPending(false);
      }
    },
    [t],
  );

  return { status: stored ?? OFF_STATUS, loaded, pending, failure: failure ?? pollFailure, run };
}
