// The broadcast as the streaming workspace follows it: the last status, a pending flag while
// a start or stop runs, and the two actions. The back end sends no event for a broadcast, so
// this is the workspace's one reader of `stream_rtmp_status`: on opening, whenever the
// status's `active` changes, and every second while it is true.
import { useCallback, useEffect, useState } from 'react';
import type { BroadcastStatus, StreamRtmpStartArgs } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { IDLE_BROADCAST } from './streamingModel';

const POLL_MS = 1000;

export interface BroadcastValue {
  status: BroadcastStatus;
  pending: boolean;
  /** Answers whether the broadcast started. */
  start(args: StreamRtmpStartArgs): Promise<boolean>;
  /** Answers whether the broadcast ended. */
  stop(): Promise<boolean>;
}

export function useBroadcast(): BroadcastValue {
  const t = useT();
  const [status, setStatus] = useState<BroadcastStatus>(IDLE_BROADCAST);
  const [pending, setPending] = useState(false);
  const active = status.active;

  const refresh = useCallback(async () => {
    try {
      setStatus(await invoke('stream_rtmp_status'));
    } catch {
      // A failed poll keeps the last status; the next one corrects it.
    }
  }, []);

  useEffect(() => {
    void refresh();
    if (!active) return undefined;
    const poll = window.setInterval(() => void refresh(), POLL_MS);
    return () => window.clearInterval(poll);
  }, [active, refresh]);

  const toast = (text: string) => consoleStore.getState().setToast(text);

  const start = useCallback(
    async (args: StreamRtmpStartArgs) => {
      setPending(true);
      try {
        setStatus(await invoke('stream_rtmp_start', args));
        return true;
      } catch (error) {
        toast(t('streamer.error.start', { message: messageOf(error) }));
        return false;
      } finally {
        setPending(false);
      }
    },
    [t],
  );

  const stop = useCallback(async () => {
    setPending(true);
    try {
      await invoke('stream_rtmp_stop');
      setStatus(IDLE_BROADCAST);
      return true;
    } catch (error) {
      toast(t('streamer.error.stop', { message: messageOf(error) }));
      return false;
    } finally {
      setPending(false);
    }
  }, [t]);

  return { status, pending, start, stop };
}
