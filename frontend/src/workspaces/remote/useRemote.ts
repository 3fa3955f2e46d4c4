// The remote control as its workspace follows it: the status (asked for on opening, every 4 s
// while the server is on, and at once after each device event), a pending flag while an action
// runs, the sentence of the last failure, and the actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RemoteStatus } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { OFF_STATUS } from './remoteModel';
import { refreshRemoteStatus } from './remoteStatus';

export const POLL_MS = 4000;

/** The sentence that starts a failure of each action; the back end's sentence follows it. */
const FAILURE_KEY = {
  remote_enable: 'remote.error.enable',
  remote_disable: 'remote.error.disable',
  remote_regenerate_pairing: 'remote.error.regenerate',
  remote_revoke_device: 'remote.error.revoke',
  remote_revoke_all: 'remote.error.revokeAll',
  remote_claim_control: 'remote.error.claim',
  remote_set_role: 'remote.error.role',
  remote_set_permissions: 'remote.error.permissions',
  remote_set_auto_revoke: 'remote.error.autoRevoke',
  remote_rename_device: 'remote.error.rename',
} as const satisfies Record<string, TranslationKey>;

export type RemoteAction = keyof typeof FAILURE_KEY;
/** What `invoke` takes after the command's name. */
type ActionArgs<A extends RemoteAction> = Parameters<typeof invoke<A>> extends [unknown, ...infer Rest] ? Rest : never;

export interface RemoteValue {
  status: RemoteStatus;
  loaded: boolean;
  pending: boolean;
  failure: string | null;
  /** Runs an action; answers whether it succeeded (a failure's sentence is shown). */
  run<A extends RemoteAction>(action: A, ...args: ActionArgs<A>): Promise<boolean>;
}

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
    async (action: RemoteAction, ...args: unknown[]): Promise<boolean> => {
      setPending(true);
      setFailure(null);
      try {
        const call = invoke as (name: RemoteAction, ...rest: unknown[]) => Promise<RemoteStatus>;
        consoleStore.getState().setRemoteStatus(await call(action, ...args));
        if (alive.current) setLoaded(true);
        return true;
      } catch (error) {
        if (alive.current) setFailure(t(FAILURE_KEY[action], { message: messageOf(error) }));
        // A failed change may still have changed something (a setting kept in memory, a
        // device revoked meanwhile): the list shows what stands now.
        void refresh();
        return false;
      } finally {
        if (alive.current) setPending(false);
      }
    },
    [t, refresh],
  ) as RemoteValue['run'];

  return { status: stored ?? OFF_STATUS, loaded, pending, failure: failure ?? pollFailure, run };
}
