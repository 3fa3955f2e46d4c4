// Writes the console's workspace state back: the crash-recovery record of the
// plan, the recents and the plan's undo history. Runs in the console window only.
//
// The recovery offer is shown only after a session that did not end cleanly: a
// local-storage mark is set while a console runs and removed when the page goes
// away; a clean end also removes the recovery record, and so does a plan save.
import { asJson, invoke, messageOf, type RecoveryRecord, type ScheduleEntry } from './backend';
import { consoleStore, type ConsoleState } from './consoleStore';
import { LOWER_THIRD_DRAFT_KEY, workspaceKeys, type LowerThirdDraft } from './hydration';
import { PREF_KEYS, readPref, writePref } from './prefs';

export const RECOVERY_SAVE_DELAY_MS = 2000;
export const RECOVERY_CHECK_DELAY_MS = 1500;
export const WORKSPACE_SAVE_DELAY_MS = 800;

let reloading = false;

/** Our own reload buttons call this first: a reload is no clean end, the plan may still need recovering. */
export function reloadPage(): void {
  reloading = true;
  window.location.reload();
}

function debounce(delayMs: number, run: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    poke() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

export function clearRecoveryRecord(): Promise<void> {
  return invoke('clear_recovery').then(() => undefined);
}

/** Starts the persistence effects; answers the function that stops them. */
export function startPersistence(): () => void {
  const previousSessionUnclean = readPref(PREF_KEYS.sessionOpen) === '1';
  writePref(PREF_KEYS.sessionOpen, '1');

  const recoverySave = debounce(RECOVERY_SAVE_DELAY_MS, () => {
    const { activeServiceId, scheduleEntries } = consoleStore.getState();
    if (!activeServiceId || scheduleEntries.length === 0) return;
    const data: RecoveryRecord = { activeServiceId, scheduleEntries, lastUpdate: Date.now() };
    invoke('save_recovery', { data: asJson(data) }).catch((error) => console.warn('save_recovery failed', error));
  });
  const recentsSave = debounce(WORKSPACE_SAVE_DELAY_MS, () => {
    invoke('save_workspace', { key: 'recents', value: asJson(consoleStore.getState().recentItems) }).catch((error) =>
      consoleStore.getState().setToast(`Failed to save recents: ${messageOf(error)}`),
    );
  });
  const historySave = debounce(WORKSPACE_SAVE_DELAY_MS, () => {
    const { scheduleEntries, pastScheduleStates, futureScheduleStates } = consoleStore.getState();
    const value = { entries: scheduleEntries, past: pastScheduleStates, future: futureScheduleStates };
    invoke('save_workspace', { key: 'schedule_history', value: asJson(value) }).catch((error) =>
      consoleStore.getState().setToast(`Failed to save schedule history: ${messageOf(error)}`),
    );
  });

  const lowerThirdSave = debounce(WORKSPACE_SAVE_DELAY_MS, () => {
    const { ltName, ltTitle, ltFreeText } = consoleStore.getState();
    const value: LowerThirdDraft = { name: ltName, title: ltTitle, freeText: ltFreeText };
    invoke('save_workspace', { key: LOWER_THIRD_DRAFT_KEY, value: asJson(value) }).catch((error) =>
      consoleStore.getState().setToast(`Failed to save the lower third: ${messageOf(error)}`),
    );
  });

  const unsubscribe = consoleStore.subscribe((state: ConsoleState, previous: ConsoleState) => {
    const planChanged =
      state.scheduleEntries !== previous.scheduleEntries || state.activeServiceId !== previous.activeServiceId;
    if (planChanged && state.activeServiceId && state.scheduleEntries.length > 0) recoverySave.poke();
    if (
      state.isInitialized &&
      workspaceKeys.lowerThirdDraft &&
      (state.ltName !== previous.ltName ||
        state.ltTitle !== previous.ltTitle ||
        state.ltFreeText !== previous.ltFreeText)
    ) {
      lowerThirdSave.poke();
    }
    const keysReady = state.isInitialized && workspaceKeys.recents && workspaceKeys.scheduleHistory;
    if (!keysReady) return;
    if (state.recentItems !== previous.recentItems) recentsSave.poke();
    if (
      state.scheduleEntries !== previous.scheduleEntries ||
      state.pastScheduleStates !== previous.pastScheduleStates ||
      state.futureScheduleStates !== previous.futureScheduleStates
    ) {
      historySave.poke();
    }
  });

  const recoveryCheck = setTimeout(() => {
    if (!previousSessionUnclean) {
      // The last session ended cleanly: whatever record is left is not a crash's.
      clearRecoveryRecord().catch(() => {});
      return;
    }
    invoke('load_recovery').then(
      (stored) => {
        const record = stored as Partial<RecoveryRecord> | null;
        const entries = record?.scheduleEntries;
        if (record && Array.isArray(entries) && entries.length > 0) {
          consoleStore.setState({
            recoveryOffer: {
              activeServiceId: record.activeServiceId ?? '',
              scheduleEntries: entries as ScheduleEntry[],
              lastUpdate: record.lastUpdate ?? 0,
            },
          });
        }
      },
      () => {},
    );
  }, RECOVERY_CHECK_DELAY_MS);

  const onPageHide = () => {
    if (reloading) return;
    writePref(PREF_KEYS.sessionOpen, null);
    recoverySave.cancel();
    clearRecoveryRecord().catch(() => {});
  };
  window.addEventListener('pagehide', onPageHide);

  return () => {
    unsubscribe();
    clearTimeout(recoveryCheck);
    recoverySave.cancel();
    recentsSave.cancel();
    historySave.cancel();
    lowerThirdSave.cancel();
    window.removeEventListener('pagehide', onPageHide);
  };
}
