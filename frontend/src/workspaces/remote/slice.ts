// The remote control's last status, shared by the top bar's pill and the remote workspace:
// null until a first answer, and again after a failed one. Beside it, the sentences the
// workspace shows: the last action's failure (an action may run from any caller, so the
// sentence waits here for the workspace) and the workspace's own failed status request.
import type { RemoteStatus } from '../../generated/contract';
import type { Slice } from '../../store/sliceTypes';
import type { TranslationKey } from '../../ui/i18n/en';
import { mergeStatus } from './remoteModel';

declare module '../../store/sliceTypes' {
  interface WorkspaceState extends RemoteSlice {}
}

/** A failure as the workspace words it: the sentence's start and the back end's sentence. */
export interface RemoteFailure {
  key: TranslationKey;
  message: string;
}

export interface RemoteSlice {
  remoteStatus: RemoteStatus | null;
  /** Keeps the previous record (and each unchanged device) when the answer changed nothing. */
  setRemoteStatus(status: RemoteStatus | null): void;
  /** The last remote action's failure; cleared when the next one starts. */
  remoteFailure: RemoteFailure | null;
  setRemoteFailure(failure: RemoteFailure | null): void;
  /** The workspace's last status request's failure; cleared by the next answer. */
  remoteStatusFailure: RemoteFailure | null;
  setRemoteStatusFailure(failure: RemoteFailure | null): void;
}

export const createRemoteSlice: Slice<RemoteSlice> = (set) => ({
  remoteStatus: null,
  setRemoteStatus: (status) =>
    set((state) => ({
      remoteStatus: status && state.remoteStatus ? mergeStatus(state.remoteStatus, status) : status,
    })),
  remoteFailure: null,
  setRemoteFailure: (failure) => set({ remoteFailure: failure }),
  remoteStatusFailure: null,
  setRemoteStatusFailure: (failure) => set({ remoteStatusFailure: failure }),
});
