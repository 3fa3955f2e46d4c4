// The backup section's words and file choices: the proposed file name, the dialog
// filter and the sentences that report how a backup or a restore went.
import type { BackupCreated } from '../../../generated/contract';
import type { DialogFilter } from '../../../store/backend';
import type { Translate } from '../../../ui/i18n/translate';

export const BACKUP_EXTENSION = 'quorvane-backup';

/** "Quorvane-2026-12-16.quorvane-backup", by the computer's own calendar. */
export function backupFileName(now: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  return `Quorvane-${date}.${BACKUP_EXTENSION}`;
}

export function backupFilter(t: Translate): DialogFilter {
  return { name: t('settings.data.filter'), extensions: [BACKUP_EXTENSION] };
}

/** The one path a dialog answered, or null when the operator chose nothing. */
export function chosenPath(answer: string | string[] | null): string | null {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === 'string' && path !== '' ? path : null;
}

const LEFT_OUT_NAMED = 3;

/** A backup's answer as the operator reads it; what it left out is named, three at most. */
export function backupCreatedSentence(created: BackupCreated, t: Translate): string {
  const done = t(created.verified ? 'settings.data.createdVerified' : 'settings.data.created', {
    files: created.files,
  });
  if (created.left_out.length === 0) return done;
  const named = created.left_out.slice(0, LEFT_OUT_NAMED).join(', ');
  const paths = created.left_out.length > LEFT_OUT_NAMED ? `${named}, …` : named;
  return `${done}. ${t('settings.data.leftOut', { count: created.left_out.length, paths })}`;
}

export type BackupOutcome = { tone: 'success' | 'error' | 'progress'; text: string };
