// The remote control's one door: runs a record of the workspace through the console's
// action door, with its dialog guard; a confirmation dialog's own button may act while
// it is open.
import { runRecord, type ActionSource } from '../../shell/actionDoor';
import { REMOTE_ACTIONS, type RemoteActionArgs, type RemoteActionName } from './remoteActions';

export function runRemoteAction<N extends RemoteActionName>(
  name: N,
  source: ActionSource,
  ...args: RemoteActionArgs<N>
): Promise<boolean> {
  return runRecord(name, REMOTE_ACTIONS[name], source, ...args);
}
