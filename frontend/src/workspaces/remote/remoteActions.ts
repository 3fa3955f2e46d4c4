// The remote control's action records, which the workspace gives the console through its
// registry entry: each sends its command, keeps the status the back end answers with, and
// on failure leaves the sentence for the workspace and asks for the status again. Buttons
// and other callers reach them only through runRemoteAction (the console's one door).
import type { CommandArgs, RemoteStatus } from '../../generated/contract';
import type { ActionRecord } from '../../shell/actionDoor';
import type { ActionSource } from '../../store/actionSource';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import type { TranslationKey } from '../../ui/i18n/en';
import { refreshWorkspaceStatus } from './remoteStatus';

/** The busy name while a remote action runs; the workspace disables its controls meanwhile. */
export const REMOTE_BUSY = 'remote';

/** The sentence that starts a failure of each command; the back end's sentence follows it. */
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

export type RemoteConsoleCommand = keyof typeof FAILURE_KEY;
/** What the action's caller passes: nothing, or the command's argument record. */
export type RemoteConsoleCommandArgs<C extends RemoteConsoleCommand> = [keyof CommandArgs<C>] extends [never]
  ? []
  : [args: CommandArgs<C>];

/** Runs one command; answers whether it succeeded. */
async function runRemoteCommand(command: RemoteConsoleCommand, args: readonly unknown[]): Promise<boolean> {
  const store = consoleStore.getState();
  store.setBusyAction(REMOTE_BUSY, true);
  store.setRemoteFailure(null);
  try {
    const call = invoke as (name: RemoteConsoleCommand, ...rest: readonly unknown[]) => Promise<RemoteStatus>;
    consoleStore.getState().setRemoteStatus(await call(command, ...args));
    return true;
  } catch (error) {
    consoleStore.getState().setRemoteFailure({ key: FAILURE_KEY[command], message: messageOf(error) });
    // A failed change may still have changed something (a setting kept in memory, a device
    // revoked meanwhile): the list shows what stands now.
    void refreshWorkspaceStatus();
    return false;
  } finally {
    consoleStore.getState().setBusyAction(REMOTE_BUSY, false);
  }
}

/** The action record of one command; its caller passes the command's own arguments. */
function remoteAction<C extends RemoteConsoleCommand>(command: C, labelKey: TranslationKey) {
  return {
    labelKey,
    perform: (_state: ConsoleState, _source: ActionSource, ...args: RemoteConsoleCommandArgs<C>): Promise<boolean> =>
      runRemoteCommand(command, args),
  };
}

// The remote control workspace's records; each takes its command's arguments (a device, a role).
export const REMOTE_ACTIONS = {
  remoteEnable: remoteAction('remote_enable', 'remote.action.enable'),
  remoteDisable: remoteAction('remote_disable', 'remote.action.disable'),
  remoteNewCode: remoteAction('remote_regenerate_pairing', 'remote.newCode'),
  remoteTakeBack: remoteAction('remote_claim_control', 'remote.takeBack'),
  remoteRename: remoteAction('remote_rename_device', 'remote.action.rename'),
  remoteSetRole: remoteAction('remote_set_role', 'remote.action.role'),
  remoteSetPermissions: remoteAction('remote_set_permissions', 'remote.action.permissions'),
  remoteSetAutoRevoke: remoteAction('remote_set_auto_revoke', 'remote.autoRevoke'),
  remoteRevoke: remoteAction('remote_revoke_device', 'remote.action.revoke'),
  remoteRevokeAll: remoteAction('remote_revoke_all', 'remote.revokeAll'),
} satisfies Record<string, ActionRecord>;

export type RemoteActionName = keyof typeof REMOTE_ACTIONS;
/** What a caller passes after the source: the arguments the record's own perform takes. */
export type RemoteActionArgs<N extends RemoteActionName> =
  Parameters<(typeof REMOTE_ACTIONS)[N]['perform']> extends [unknown, unknown, ...infer Args] ? Args : [];
