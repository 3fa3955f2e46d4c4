// The console shell's own listeners: notices that need the window's language, which
// the store's table cannot reach.
import type { TranscriptSyncFailure } from '../generated/contract';
import { consoleStore } from '../store/consoleStore';
import { listenerRow, type ListenerRow } from '../store/listenerTypes';
import { PREF_KEYS, readPref } from '../store/prefs';
import { readLocale, translate, type Locale } from '../ui/i18n/translate';

/** The operator's sentence for a session upload that finally failed, in the window's language. */
export function transcriptSyncNotice(failure: TranscriptSyncFailure, locale: Locale): string {
  const started = new Date(failure.startedAt).toLocaleString(locale, { dateStyle: 'short', timeStyle: 'short' });
  return translate(locale, 'shell.transcriptSyncFailed', { started, reason: failure.message });
}

export const shellListeners: ListenerRow[] = [
  listenerRow({
    // Told once, when the upload gives up: in the log, as the service issue and as a toast.
    event: 'ai-scripture-sync-failed',
    queued: false,
    apply: (failure) => {
      const message = transcriptSyncNotice(failure, readLocale(readPref(PREF_KEYS.locale)));
      const state = consoleStore.getState();
      state.addLog({ level: 'warn', message, timestamp: Math.floor(Date.now() / 1000) });
      state.setBackendError(message);
      state.setToast(message);
    },
  }),
];
