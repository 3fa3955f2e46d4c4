// The remote control as its workspace follows it: the last status (asked for on opening, every
// 4 s while the server is on, and at once after each device event), a pending flag while an
// action runs, the sentence of the last failure, and the actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RemoteStatus } from '../../generated/contract';
import { invoke, listenTo, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { OFF_STATUS, mergeStatus } from './remoteModel';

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
  const [status, setStatus] = useState<RemoteStatus>(OFF_STATUS);
  const [loaded, setLoaded] = useState(false);
  const [pending, setPending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [pollFailure, setPollFailure] = useState<string | null>(null);
  const alive = useRef(true);

  const accept = useCallback((next: RemoteStatus) => {
    if (!alive.current) return;
    setStatus((previous) => mergeStatus(previous, next));
    setLoaded(true);
  }, []);

  const refresh = useCallback(async () => {
    try {
      accept(await invoke('remote_status'));
      if (alive.current) setPollFailure(null);
    } catch (error) {
      if (alive.current) setPollFailure(t('remote.error.status', { message: messageOf(error) }));
    }
  }, [accept, t]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  // Switching on answers the status itself, so the poll waits its first 4 s.
  const enabled = status.enabled;
  useEffect(() => {
    if (!enabled) return undefined;
    const poll = window.setInterval(() => void refresh(), POLL_MS);
    return () => window.clearInterval(poll);
  }, [enabled, refresh]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let closed = false;
    void listenTo('remote-device-event', (payload) => {
      consoleStore.getState().setToast(t(`remote.event.${payload.event}`, { name: payload.device_name }));
      void refresh();
    }).then((unlisten) => {
      if (closed) unlisten();
      else stop = unlisten;
    });
    return () => {
      closed = true;
      stop?.();
    };
  }, [refresh, t]);

  const run = useCallback(
    async (action: RemoteAction) => {
      setPending(true);
      setFailure(null);
      try {
        accept(await invoke(action));
      } catch (error) {
        if (alive.current) setFailure(t(FAILURE_KEY[action], { message: messageOf(error) }));
      } finally {
        if (alive.current) setPending(false);
      }
    },
    [accept, t],
  );

  return { status, loaded, pending, failure: failure ?? pollFailure, run };
}
