// The console's one client of the listening assistant. It lives as long as the console
// window, so listening, the transcript and the automatic actions carry on whichever
// workspace is shown; the Scripture workspace's section and the settings page read it
// through useAiScripture. Each kind of state has a context of its own, so a view re-renders
// only for what it shows: interim text and the input level arrive many times a second, and
// the detected verses, the header strip and the operations must not follow them. The
// operations never change.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type {
  AiScriptureCommand,
  AiScriptureStatus,
  ScriptureSuggestion,
  TranscriptSegment,
  Verse,
} from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { useShellEvent } from '../../store/useShellEvent';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from '../recordings/ProgramAudioProvider';
import { openAssistantDoor } from './assistantActions';
import {
  ACTED_LIMIT,
  BoundedSet,
  FEEDBACK_KEY,
  MODE_KEY,
  RepeatGuard,
  TRACKER_LIMIT,
  actionKey,
  addSample,
  appendFinal,
  asDetection,
  confidencePercent,
  decideAutomatic,
  freshCounters,
  isListeningState,
  isSuppressed,
  mergeSuggestion,
  readFeedback,
  shortReference,
  summaryOf,
  type FeedbackKind,
  type ListeningMode,
  type PerformanceSummary,
} from './assistantLogic';
import { readStored, storeFeedback, usePerformanceCounters, writeStored } from './assistantStorage';
export { COUNTER_WRITE_MS } from './assistantStorage';

export const STOPPED_STATUS: AiScriptureStatus = {
  state: 'stopped',
  provider: 'deepgram',
  audioDevice: null,
  version: null,
  message: 'AI Scripture is stopped.',
  startedAt: null,
};

export interface AiScriptureStatusValue {
  status: AiScriptureStatus;
  listening: boolean;
  mode: ListeningMode;
  sessionStartedAt: number | null;
  sessionEndedAt: number | null;
  lastCommand: AiScriptureCommand | null;
}

export interface AiScriptureTranscript {
  transcript: TranscriptSegment[];
  interim: TranscriptSegment | null;
}

export interface AiScriptureOps {
  start(device: string, version: string): Promise<void>;
  stop(): Promise<void>;
  setMode(mode: ListeningMode): void;
  clearSession(): void;
  clearPerformance(): void;
  recordManualStage(suggestion: ScriptureSuggestion, staged: boolean): void;
  writeFeedback(kind: FeedbackKind, suggestion: ScriptureSuggestion): void;
}

/** Everything at once, for views that show most of it; it changes with every event. */
export interface AiScriptureValue extends AiScriptureStatusValue, AiScriptureTranscript, AiScriptureOps {
  suggestions: ScriptureSuggestion[];
  performance: PerformanceSummary;
}

const OpsContext = createContext<AiScriptureOps | null>(null);
const StatusContext = createContext<AiScriptureStatusValue | null>(null);
const TranscriptContext = createContext<AiScriptureTranscript>({ transcript: [], interim: null });
const SuggestionsContext = createContext<ScriptureSuggestion[]>([]);
const PerformanceContext = createContext<PerformanceSummary | null>(null);
const LevelContext = createContext(0);

function within<T>(value: T | null): T {
  if (value === null) throw new Error('useAiScripture must be used within AiScriptureProvider');
  return value;
}

/** The operations: the same object for the provider's whole life. */
export const useAiScriptureOps = (): AiScriptureOps => within(useContext(OpsContext));
/** Status, mode and session times: they change when listening starts, stops or changes state. */
export const useAiScriptureStatus = (): AiScriptureStatusValue => within(useContext(StatusContext));
/** The final segments and the interim text: they change with every transcript event. */
export function useAiScriptureTranscript(): AiScriptureTranscript {
  within(useContext(OpsContext));
  return useContext(TranscriptContext);
}
/** The detected verses, newest first: they change only when a suggestion arrives or is cleared. */
export function useAiScriptureSuggestions(): ScriptureSuggestion[] {
  within(useContext(OpsContext));
  return useContext(SuggestionsContext);
}
export const useAiScriptureLevel = (): number => useContext(LevelContext);

export function useAiScripture(): AiScriptureValue {
  const ops = useAiScriptureOps();
  const status = useAiScriptureStatus();
  const transcript = useContext(TranscriptContext);
  const suggestions = useContext(SuggestionsContext);
  const performance = within(useContext(PerformanceContext));
  return useMemo(
    () => ({ ...status, ...transcript, suggestions, performance, ...ops }),
    [status, transcript, suggestions, performance, ops],
  );
}

interface Tracked {
  suggestion: ScriptureSuggestion;
  detectedAt: number;
  stageRecorded: boolean;
  liveRecorded: boolean;
  autoLiveRequested: boolean;
}

export interface AiScriptureProviderProps {
  children: ReactNode;
  /** Stages a verse (with automatic splitting); true on success. */
  stageVerse(verse: Verse): Promise<boolean>;
  /** Sends a verse live; true on success. */
  sendLive(verse: Verse): Promise<boolean>;
  /** The clock (tests give a fake one). */
  now?: () => number;
}

export function AiScriptureProvider({ children, stageVerse, sendLive, now = Date.now }: AiScriptureProviderProps) {
  const t = useT();
  const [status, setStatus] = useState<AiScriptureStatus>(STOPPED_STATUS);
  const [mode, setModeState] = useState<ListeningMode>(() =>
    readStored(MODE_KEY) === 'operator' ? 'operator' : 'service',
  );
  const [transcript, setTranscript] = useState<TranscriptSegment[]>([]);
  const [interim, setInterim] = useState<TranscriptSegment | null>(null);
  const [suggestions, setSuggestions] = useState<ScriptureSuggestion[]>([]);
  const [sessionStartedAt, setSessionStartedAt] = useState<number | null>(null);
  const [sessionEndedAt, setSessionEndedAt] = useState<number | null>(null);
  const [audioLevel, setAudioLevel] = useState(0);
  const [lastCommand, setLastCommand] = useState<AiScriptureCommand | null>(null);

  // Everything the event handlers read lives in refs, so a handler never sees an older render.
  const { device } = useProgramAudio();
  const live = useRef({ stageVerse, sendLive, now, t, mode, device });
  live.current = { stageVerse, sendLive, now, t, mode, device };
  const tracker = useRef(new Map<string, Tracked>());
  const acted = useRef(new BoundedSet(ACTED_LIMIT));
  const guard = useRef(new RepeatGuard());
  const stopLatch = useRef(false);
  const { counters, performance, flushCounters, count, resetCounters } = usePerformanceCounters(() =>
    live.current.now(),
  );

  const toast = (text: string) => consoleStore.getState().setToast(text);

  const markEnded = useCallback(() => setSessionEndedAt((ended) => ended ?? live.current.now()), []);

  const stop = useCallback(async () => {
    flushCounters();
    await invoke('ai_stop', { performance: JSON.parse(JSON.stringify(summaryOf(counters.current))) });
    setStatus(STOPPED_STATUS);
    setInterim(null);
    setAudioLevel(0);
    markEnded();
  }, [counters, flushCounters, markEnded]);

  /** In operator mode the first suggestion ends listening: the operator wanted one verse. */
  const operatorStop = useCallback(() => {
    if (live.current.mode !== 'operator' || stopLatch.current) return;
    stopLatch.current = true;
    stop().catch((error: unknown) => {
      stopLatch.current = false;
      toast(live.current.t('assistant.couldNotStop', { error: messageOf(error) }));
    });
  }, [stop]);

  const countStage = useCallback(
    (suggestion: ScriptureSuggestion, automatic: boolean) => {
      const entry = tracker.current.get(suggestion.id);
      if (!entry || entry.stageRecorded) {
        if (automatic) count((c) => (c.autoStaged += 1));
        return;
      }
      entry.stageRecorded = true;
      count((c) => {
        c.staged += 1;
        if (automatic) c.autoStaged += 1;
        addSample(c.detectionToStageMs, live.current.now() - entry.detectedAt);
      });
    },
    [count],
  );

  const act = useCallback(
    async (action: 'live' | 'stage', s: ScriptureSuggestion) => {
      const { t: tr } = live.current;
      const reference = shortReference(s.verse);
      if (action === 'live') {
        const entry = tracker.current.get(s.id);
        if (entry) entry.autoLiveRequested = true;
        const began = live.current.now();
        try {
          if (await live.current.sendLive(s.verse)) {
            count((c) => addSample(c.liveCommandMs, live.current.now() - began));
            toast(tr('assistant.autoLive', { reference }));
          } else {
            count((c) => (c.failedAutoLive += 1));
            toast(tr('assistant.autoLiveFailed', { reference }));
          }
        } catch (error) {
          count((c) => (c.failedAutoLive += 1));
          toast(tr('assistant.autoLiveError', { error: messageOf(error) }));
        }
        return;
      }
      try {
        if (await live.current.stageVerse(s.verse)) {
          countStage(s, true);
          toast(tr('assistant.autoStaged', { reference, percent: confidencePercent(s.confidence) }));
        } else {
          count((c) => (c.failedAutoStages += 1));
          toast(tr('assistant.autoStageFailed', { reference }));
        }
      } catch (error) {
        count((c) => (c.failedAutoStages += 1));
        toast(tr('assistant.autoStageError', { error: messageOf(error) }));
      }
    },
    [count, countStage],
  );

  const onSuggestion = useCallback(
    (s: ScriptureSuggestion) => {
      const at = live.current.now();
      if (isSuppressed(readFeedback(readStored(FEEDBACK_KEY)), s, at)) return;
      const detection = asDetection(s.detection);
      tracker.current.set(s.id, {
        suggestion: s,
        detectedAt: s.timestamp,
        stageRecorded: false,
        liveRecorded: false,
        autoLiveRequested: false,
      });
      if (tracker.current.size > TRACKER_LIMIT) {
        const oldest = tracker.current.keys().next().value;
        if (oldest !== undefined) tracker.current.delete(oldest);
      }
      count((c) => {
        c.suggestions += 1;
        if (detection) c.suggestionsByDetection[detection] += 1;
        if (s.sourceTranscriptTimestamp !== undefined) {
          const delay = s.timestamp - s.sourceTranscriptTimestamp;
          addSample(c.asrUpdateToDetectionMs, delay);
          if (detection) addSample(c.asrUpdateToDetectionByDetection[detection], delay);
        }
        addSample(c.detectionToOperatorMs, at - s.timestamp);
      });
      setSuggestions((list) => mergeSuggestion(list, s));
      const action = decideAutomatic(s, consoleStore.getState().settings);
      if (s.detection !== 'paraphrase') operatorStop();
      if (action === null || acted.current.has(s.id)) return;
      if (!guard.current.admit(actionKey(action, s), s.timestamp === 0 ? at : s.timestamp)) return;
      acted.current.add(s.id);
      void act(action, s);
    },
    [act, count, operatorStop],
  );

  // Mounting: the session that may already be running.
  useEffect(() => {
    let mounted = true;
    invoke('ai_status')
      .then((answer) => {
        if (!mounted) return;
        setStatus(answer);
        if (answer.startedAt !== null) {
          setSessionStartedAt(answer.startedAt);
          setSessionEndedAt(null);
        }
      })
      .catch(() => undefined);
    return () => {
      mounted = false;
    };
  }, []);

  useShellEvent('ai-scripture-status', (payload) => {
    const next = payload as AiScriptureStatus;
    setStatus(next);
    if (next.startedAt !== null && next.startedAt !== undefined) {
      setSessionStartedAt(next.startedAt);
      setSessionEndedAt(null);
    }
    if (!isListeningState(next.state)) {
      setAudioLevel(0);
      markEnded();
    }
  });
  useShellEvent('ai-scripture-audio-level', (payload) => {
    const level = (payload as { level?: number | null }).level ?? 0;
    setAudioLevel(Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0);
  });
  useShellEvent('ai-scripture-transcript', (payload) => {
    const segment = payload as TranscriptSegment;
    if (segment.isFinal) {
      count((c) => (c.finalTranscriptSegments += 1));
      setInterim(null);
      setTranscript((list) => appendFinal(list, segment));
    } else {
      count((c) => (c.interimTranscriptUpdates += 1));
      setInterim(segment);
    }
  });
  useShellEvent('ai-scripture-suggestion', (payload) => onSuggestion(payload as ScriptureSuggestion));
  // A spoken translation change moves the console with the session, so a verse staged by
  // hand afterwards comes from the translation the preacher asked for.
  useShellEvent('ai-scripture-command', (payload) => {
    const command = payload as AiScriptureCommand;
    setLastCommand(command);
    if (command.version) consoleStore.getState().setBibleVersion(command.version);
    toast(command.message);
    operatorStop();
  });

  // Live counting: whoever put the verse live, the newest matching suggestion is counted once.
  useEffect(
    () =>
      consoleStore.subscribe((state, previous) => {
        if (state.liveItem === previous.liveItem || state.liveItem?.type !== 'Verse') return;
        const v = state.liveItem.data;
        const entries = [...tracker.current.values()].reverse();
        const entry = entries.find(
          (e) =>
            !e.liveRecorded &&
            e.suggestion.verse.book === v.book &&
            e.suggestion.verse.chapter === v.chapter &&
            e.suggestion.verse.verse === v.verse &&
            e.suggestion.verse.version === v.version,
        );
        if (!entry) return;
        entry.liveRecorded = true;
        count((c) => {
          c.live += 1;
          if (entry.autoLiveRequested) c.autoLive += 1;
          addSample(c.detectionToLiveMs, live.current.now() - entry.detectedAt);
        });
      }),
    [count],
  );

  const start = useCallback(
    async (device: string, version: string) => {
      const at = live.current.now();
      const current = live.current.mode;
      if (counters.current.sessionStartedAt === null || counters.current.mode !== current) {
        counters.current = freshCounters(at, current);
      }
      tracker.current.clear();
      guard.current.clear();
      stopLatch.current = false;
      flushCounters();
      const answer = await invoke('ai_start', { audioDevice: device, version, mode: current });
      setStatus(answer);
      setSessionStartedAt(answer.startedAt ?? at);
      setSessionEndedAt(null);
    },
    [counters, flushCounters],
  );

  const setMode = useCallback((next: ListeningMode) => {
    live.current.mode = next;
    setModeState(next);
    writeStored(MODE_KEY, next);
  }, []);

  const clearSession = useCallback(() => {
    setTranscript([]);
    setInterim(null);
    setSuggestions([]);
    setLastCommand(null);
    acted.current.clear();
    guard.current.clear();
  }, []);

  const clearPerformance = useCallback(() => {
    resetCounters();
    tracker.current.clear();
  }, [resetCounters]);

  const recordManualStage = useCallback(
    (s: ScriptureSuggestion, staged: boolean) => {
      if (staged) countStage(s, false);
    },
    [countStage],
  );

  const writeFeedback = useCallback(
    (kind: FeedbackKind, s: ScriptureSuggestion) => storeFeedback(kind, s, live.current.now()),
    [],
  );

  const listening = isListeningState(status.state);
  const ops = useMemo<AiScriptureOps>(
    () => ({ start, stop, setMode, clearSession, clearPerformance, recordManualStage, writeFeedback }),
    [start, stop, setMode, clearSession, clearPerformance, recordManualStage, writeFeedback],
  );
  const statusValue = useMemo<AiScriptureStatusValue>(
    () => ({ status, listening, mode, sessionStartedAt, sessionEndedAt, lastCommand }),
    [status, listening, mode, sessionStartedAt, sessionEndedAt, lastCommand],
  );
  const transcriptValue = useMemo<AiScriptureTranscript>(() => ({ transcript, interim }), [transcript, interim]);

  // The action table's assistant actions reach this session while it is mounted.
  useEffect(
    () =>
      openAssistantDoor({
        ...ops,
        device: () => live.current.device,
        t: (key, values) => live.current.t(key, values),
      }),
    [ops],
  );

  const values = { ops, status: statusValue, performance, suggestions, transcript: transcriptValue, level: audioLevel };
  return <AssistantContexts values={values}>{children}</AssistantContexts>;
}

interface ContextValues {
  ops: AiScriptureOps;
  status: AiScriptureStatusValue;
  performance: PerformanceSummary;
  suggestions: ScriptureSuggestion[];
  transcript: AiScriptureTranscript;
  level: number;
}

/** Each value in its own context, so a reader re-renders only when its own part changes. */
function AssistantContexts({ values, children }: { values: ContextValues; children: ReactNode }) {
  return (
    <OpsContext.Provider value={values.ops}>
      <StatusContext.Provider value={values.status}>
        <PerformanceContext.Provider value={values.performance}>
          <SuggestionsContext.Provider value={values.suggestions}>
            <TranscriptContext.Provider value={values.transcript}>
              <LevelContext.Provider value={values.level}>{children}</LevelContext.Provider>
            </TranscriptContext.Provider>
          </SuggestionsContext.Provider>
        </PerformanceContext.Provider>
      </StatusContext.Provider>
    </OpsContext.Provider>
  );
}
