// The remote control's last status, shared by the top bar's pill and the remote workspace:
// null until a first answer, and again after a failed one.
import type { RemoteStatus } from '../../generated/contract';
import type { Slice } from '../../store/sliceTypes';
import { mergeStatus } from './remoteModel';

declare module '../../store/sliceTypes' {
  interface WorkspaceState extends RemoteSlice {}
}

export interface RemoteSlice {
  remoteStatus: RemoteStatus | null;
  /** Keeps the previous record (and each unchanged device) when the answer changed nothing. */
  setRemoteStatus(status: RemoteStatus | null): void;
}

export const createRemoteSlice: Slice<RemoteSlice> = (set) => ({
  remoteStatus: null,
  setRemoteStatus: (status) =>
    set((state) => ({
      remoteStatus: status && state.remoteStatus ? mergeStatus(state.remoteStatus, status) : status,
    })),
});
