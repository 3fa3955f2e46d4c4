// The theme-matching section's rules: the status before the first answer, the
// action button, the progress figure, the disk use and the status sentence in the
// operator's language when the back end sent one of its fixed sentences.
import type { SemanticStatus } from '../../../generated/contract';
import type { TranslationKey } from '../../../ui/i18n/en';

export const CHECKING_MESSAGE = 'Checking on-device theme matching…';

export function initialStatus(state = 'notPrepared', message = CHECKING_MESSAGE): SemanticStatus {
  return {
    state,
    message,
    indexed: 0,
    total: 0,
    model: 'BAAI/bge-base-en-v1.5-quantized',
    diskBytes: 0,
    verified: false,
    available: true,
    reranks: true,
  };
}

export type ThemeAction =
  { kind: 'cancel' } | { kind: 'prepare'; label: 'ready' | 'retry' | 'setup'; disabled: boolean } | { kind: 'none' };

/** What the action button does and says; none in a build that cannot set theme matching up. */
export function themeAction(status: SemanticStatus, assistantBusy: boolean): ThemeAction {
  if (status.state === 'preparing') return { kind: 'cancel' };
  if (!status.available) return { kind: 'none' };
  if (status.state === 'ready') return { kind: 'prepare', label: 'ready', disabled: true };
  return { kind: 'prepare', label: status.state === 'error' ? 'retry' : 'setup', disabled: assistantBusy };
}

/** The bar's percent while preparing with a known total, else null. */
export function progressPercent(status: SemanticStatus): number | null {
  if (status.state !== 'preparing' || !(status.total > 0)) return null;
  return Math.min(100, (status.indexed / status.total) * 100);
}

/** "0 MB" for no or an unusable size, else megabytes with one decimal. */
export function diskUseText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 MB';
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function showsRemove(status: SemanticStatus): boolean {
  return Number.isFinite(status.diskBytes) && status.diskBytes > 0 && status.state !== 'preparing';
}

export function messageTone(state: string): 'error' | 'success' | 'muted' {
  if (state === 'error') return 'error';
  if (state === 'ready') return 'success';
  return 'muted';
}

// The back end's fixed sentences; sentences with figures or names stay as sent.
const FIXED_MESSAGES: Readonly<Record<string, TranslationKey>> = {
  [CHECKING_MESSAGE]: 'settings.themeMatching.msg.checking',
  'Set up on-device theme matching to suggest Scripture by theme.': 'settings.themeMatching.msg.notPrepared',
  'On-device theme matching is ready.': 'settings.themeMatching.msg.ready',
  'On-device theme matching is not available in this build.': 'settings.themeMatching.msg.unavailable',
  'Starting local paraphrase preparation…': 'settings.themeMatching.msg.starting',
  'Preparing on-device theme matching. The first setup may download about 145 MB…':
    'settings.themeMatching.msg.firstSetup',
  'Finishing theme-matching setup…': 'settings.themeMatching.msg.finishing',
  'Preparing theme matching on this computer…': 'settings.themeMatching.msg.local',
  'Loading prepared theme data…': 'settings.themeMatching.msg.loading',
  'Cancelling after the current model file finishes…': 'settings.themeMatching.msg.cancelling',
  'Preparation cancelled. Verified downloads remain cached for a faster retry.': 'settings.themeMatching.msg.cancelled',
  'Theme-matching model removed. Scripture features are unaffected.': 'settings.themeMatching.msg.removed',
};

export function statusMessageKey(message: string): TranslationKey | null {
  return FIXED_MESSAGES[message] ?? null;
}
