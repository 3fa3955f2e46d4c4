// The remote control as its workspace follows it: the status (asked for on opening, every 4 s
// while the server is on, and at once after each device event), a pending flag while an action
// runs, and the sentence of the last failure. The actions themselves are the workspace's records
// (remoteActions.ts), run through runRemoteAction from here or from any other caller.
import { useEffect, useState } from 'react';
import type { RemoteStatus } from '../../generated/contract';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { REMOTE_BUSY } from './remoteActions';
import { OFF_STATUS } from './remoteModel';
import { refreshWorkspaceStatus } from './remoteStatus';
import type { RemoteFailure } from './slice';

export const POLL_MS = 4000;

export interface RemoteValue {
  status: RemoteStatus;
  loaded: boolean;
  pending: boolean;
  failure: string | null;
}

export function useRemote(): RemoteValue {
  const t = useT();
  const stored = useConsoleStore((state) => state.remoteStatus);
  const pending = useConsoleStore((state) => state.busyActions.includes(REMOTE_BUSY));
  const actionFailure = useConsoleStore((state) => state.remoteFailure);
  const statusFailure = useConsoleStore((state) => state.remoteStatusFailure);
  // Once a status has come, the switch stays usable even if a later request fails.
  const [seen, setSeen] = useState(stored !== null);
  useEffect(() => {
    if (stored) setSeen(true);
  }, [stored]);

  useEffect(() => {
    void refreshWorkspaceStatus();
    // The sentences belong to this visit of the workspace; one left by an action run while
    // it was closed is shown when it opens.
    return () => {
      const state = consoleStore.getState();
      state.setRemoteFailure(null);
      state.setRemoteStatusFailure(null);
    };
  }, []);

  // Switching on answers the status itself, so the poll waits its first 4 s.
  const enabled = stored?.enabled ?? false;
  useEffect(() => {
    if (!enabled) return undefined;
    const poll = window.setInterval(() => void refreshWorkspaceStatus(), POLL_MS);
    return () => window.clearInterval(poll);
  }, [enabled]);

  const sentence = (failure: RemoteFailure | null) => failure && t(failure.key, { message: failure.message });
  return {
    status: stored ?? OFF_STATUS,
    loaded: seen || stored !== null,
    pending,
    failure: sentence(actionFailure) ?? sentence(statusFailure),
  };
}
