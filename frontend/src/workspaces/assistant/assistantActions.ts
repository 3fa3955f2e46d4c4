// The Live Scripture Assistant's operator actions: start and stop listening, clear the
// transcript and the detected verses, and rate a detected verse. They are records the
// Scripture workspace gives the console through its registry entry and run through the
// console's action door (so its guards apply whatever the source); they act on the
// session the provider opened the door to, and do nothing while no provider is mounted.
// The open section hears about a clear and a "Do not suggest again" to forget or hide
// its cards.
import type { ScriptureSuggestion } from '../../generated/contract';
import { recordDoor, type ActionRecord, type ActionSource } from '../../shell/actionDoor';
import { messageOf } from '../../store/backend';
import { consoleStore, type ConsoleState } from '../../store/consoleStore';
import type { TranslationKey } from '../../ui/i18n/en';
import type { Translate } from '../../ui/i18n/translate';
import type { AiScriptureOps } from './AiScriptureProvider';
import type { FeedbackKind } from './assistantLogic';

export interface AssistantDoor extends Pick<
  AiScriptureOps,
  'start' | 'stop' | 'setMode' | 'clearSession' | 'writeFeedback'
> {
  /** The chosen program-audio input, or null. */
  device(): string | null;
  t: Translate;
}

let door: AssistantDoor | null = null;

/** Opens the door to a session; the answer closes it again (only if it is still this one). */
export function openAssistantDoor(next: AssistantDoor): () => void {
  door = next;
  return () => {
    if (door === next) door = null;
  };
}

export type SectionEvent = { type: 'cleared' } | { type: 'suppressed'; id: string };
const listeners = new Set<(event: SectionEvent) => void>();

/** The open section follows clears and suppressions; the answer stops following. */
export function followSectionEvents(listener: (event: SectionEvent) => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

const tell = (event: SectionEvent) => listeners.forEach((listener) => listener(event));
const toast = (text: string) => consoleStore.getState().setToast(text);

/** Starts listening in service mode on the chosen input and the console's translation.
 *  Without an input the operator is sent to Settings (`openSettings`) instead. */
export async function startListening(openSettings: () => Promise<boolean>): Promise<boolean> {
  const session = door;
  if (!session) return false;
  const device = session.device();
  if (!device) {
    toast(session.t('assistant.chooseMicrophone'));
    await openSettings();
    return false;
  }
  session.setMode('service');
  try {
    await session.start(device, consoleStore.getState().bibleVersion);
    return true;
  } catch (error) {
    toast(session.t('assistant.couldNotStart', { error: messageOf(error) }));
    return false;
  }
}

export async function stopListening(): Promise<boolean> {
  const session = door;
  if (!session) return false;
  try {
    await session.stop();
    return true;
  } catch (error) {
    toast(session.t('assistant.couldNotStop', { error: messageOf(error) }));
    return false;
  }
}

/** Empties the transcript and the detected verses; hidden cards are forgotten. */
export function clearAssistant(): boolean {
  if (!door) return false;
  door.clearSession();
  tell({ type: 'cleared' });
  return true;
}

/** Stores the operator's rating of a detected verse; "suppress" also hides its card. */
export function rateSuggestion(kind: FeedbackKind, suggestion: ScriptureSuggestion | undefined): boolean {
  if (!door || !suggestion) return false;
  door.writeFeedback(kind, suggestion);
  if (kind === 'suppress') tell({ type: 'suppressed', id: suggestion.id });
  return true;
}

/** A rating of one detected verse: callers pass the card's suggestion. */
const rateAction = (kind: FeedbackKind) => ({
  labelKey: `assistant.feedback.${kind}` as TranslationKey,
  perform: async (_state: ConsoleState, _source: ActionSource, suggestion?: ScriptureSuggestion) =>
    rateSuggestion(kind, suggestion),
});

export const ASSISTANT_ACTIONS = {
  assistantStart: {
    labelKey: 'assistant.startTip',
    // Without an input the operator is taken where it is chosen, as the Settings action does.
    perform: () =>
      startListening(async () => {
        consoleStore.getState().setActiveTab('settings');
        return true;
      }),
  },
  assistantStop: {
    labelKey: 'assistant.stopTip',
    perform: () => stopListening(),
  },
  assistantClear: {
    labelKey: 'assistant.clear',
    perform: async () => clearAssistant(),
  },
  assistantRateCorrect: rateAction('correct'),
  assistantRateWrong: rateAction('wrong'),
  assistantRateNotQuote: rateAction('not_quote'),
  assistantSuppress: rateAction('suppress'),
} satisfies Record<string, ActionRecord>;

export type AssistantActionName = keyof typeof ASSISTANT_ACTIONS;

/** The assistant's strip, transcript pane and cards run its records through the console's door. */
export const assistantActions = recordDoor(ASSISTANT_ACTIONS);
