// Asking for the remote control's status: the console asks at start-up and every 5 s for the
// top bar's pill, and at once after each device event; the workspace asks more often.
import type { RemoteDeviceEventKind } from '../../generated/contract';
import { isRecord } from '../../lib/records';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { listenerRow, type ListenerRow } from '../../store/listenerTypes';
import { PREF_KEYS, readPref } from '../../store/prefs';
import { readLocale, translate } from '../../ui/i18n/translate';

export const PILL_POLL_MS = 5000;

/** Asks for the status and stores it; a failure stores none (the pill hides) and is thrown on. */
export async function refreshRemoteStatus(): Promise<void> {
  try {
    consoleStore.getState().setRemoteStatus(await invoke('remote_status'));
  } catch (error) {
    consoleStore.getState().setRemoteStatus(null);
    throw error;
  }
}

/** The workspace's request: as above, and its failure's sentence kept for the workspace
 *  (cleared by the next answer) instead of thrown. Answers whether a status came. */
export async function refreshWorkspaceStatus(): Promise<boolean> {
  try {
    await refreshRemoteStatus();
    consoleStore.getState().setRemoteStatusFailure(null);
    return true;
  } catch (error) {
    consoleStore.getState().setRemoteStatusFailure({ key: 'remote.error.status', message: messageOf(error) });
    return false;
  }
}

const quietly = () => refreshRemoteStatus().catch(() => undefined);

export function startRemoteStatus(): () => void {
  void quietly();
  const poll = window.setInterval(() => void quietly(), PILL_POLL_MS);
  return () => window.clearInterval(poll);
}

const EVENT_KINDS: readonly RemoteDeviceEventKind[] = ['connected', 'disconnected', 'revoked', 'auto_revoked'];

export const remoteListeners: ListenerRow[] = [
  listenerRow({
    event: 'remote-device-event',
    queued: false,
    apply: (payload) => {
      // The name came from a phone: read, not trusted, and shown as text.
      if (!isRecord(payload) || typeof payload.device_name !== 'string') return;
      const kind = EVENT_KINDS.find((known) => known === payload.event);
      if (!kind) return;
      const locale = readLocale(readPref(PREF_KEYS.locale));
      consoleStore.getState().setToast(translate(locale, `remote.event.${kind}`, { name: payload.device_name }));
      void quietly();
    },
  }),
];
