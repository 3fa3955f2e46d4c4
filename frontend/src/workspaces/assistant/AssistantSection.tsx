// The contents of the Scripture workspace's "Live Scripture Assistant" section: the header
// strip with start and stop, the live transcript and the detected verses. It is mounted only
// while the section is open; listening and the automatic actions go on in the provider.
// Each part reads only the slice of the provider it shows: the transcript pane alone follows
// interim text and the meter alone the input level, so a card never re-renders for them.
// Every button runs its action through the action table.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ScriptureSuggestion } from '../../generated/contract';
import { runAction } from '../../shell/actions';
import { messageOf, type DisplayItem } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from '../recordings/ProgramAudioProvider';
import {
  useAiScriptureLevel,
  useAiScriptureOps,
  useAiScriptureStatus,
  useAiScriptureSuggestions,
  useAiScriptureTranscript,
} from './AiScriptureProvider';
import { assistantActions, followSectionEvents, type AssistantActionName } from './assistantActions';
import {
  badgeState,
  connectionNotice,
  confidencePercent,
  evidenceKinds,
  formatDuration,
  isLooseQuote,
  passageReference,
  wordCount,
  type BadgeState,
  type FeedbackKind,
} from './assistantLogic';
import './assistant.css';

export const METER_BARS = 24;
const BADGE_LABELS: Record<BadgeState, TranslationKey> = {
  live: 'assistant.live',
  connecting: 'assistant.connecting',
  idle: 'assistant.idle',
};
/** The transcript follows the newest text while the reader is this close to the bottom. */
const FOLLOW_SLACK_PX = 32;

const toast = (text: string) => consoleStore.getState().setToast(text);
const verseItem = (s: ScriptureSuggestion): DisplayItem => ({ type: 'Verse', data: s.verse });

export function AssistantSection() {
  const t = useT();
  const { listening, status } = useAiScriptureStatus();
  const badge = badgeState(status.state);
  const notice = connectionNotice(status);
  const audio = useProgramAudio();
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());

  // Hidden cards belong to the open section: a clear forgets them, a suppression adds one.
  useEffect(
    () =>
      followSectionEvents((event) =>
        setHidden((set) => (event.type === 'cleared' ? new Set() : new Set(set).add(event.id))),
      ),
    [],
  );

  return (
    <div className="qv-assistant" data-testid="assistant-section">
      <div className="qv-assistant-strip">
        <span className={`qv-assistant-badge is-${badge}`} data-testid="assistant-badge">
          {t(BADGE_LABELS[badge])}
        </span>
        <Elapsed />
        <span className="qv-assistant-device" title={audio.device ?? undefined}>
          {audio.device ?? t('assistant.noMicrophone')}
        </span>
        {listening ? (
          <Button
            variant="live-outline"
            size="sm"
            title={t('assistant.stopTip')}
            onClick={() => void assistantActions.run('assistantStop', 'button')}
          >
            {t('assistant.stop')}
          </Button>
        ) : (
          <Button
            variant="primary"
            size="sm"
            title={t('assistant.startTip')}
            onClick={() => void assistantActions.run('assistantStart', 'button')}
          >
            {t('assistant.start')}
          </Button>
        )}
        <LevelMeter listening={listening} />
      </div>
      {notice && (
        <p className={`qv-assistant-connection is-${notice.kind}`} role="status" data-testid="assistant-connection">
          {notice.kind === 'connecting' ? notice.message : t('assistant.reconnected')}
        </p>
      )}
      {/* Idle without an input, the section says what comes first. */}
      {!audio.device && !listening && <p className="qv-assistant-hint">{t('assistant.chooseMicrophone')}</p>}
      <TranscriptPane />
      <SuggestionsPane hidden={hidden} />
    </div>
  );
}

function Elapsed() {
  const t = useT();
  const { listening, sessionStartedAt, sessionEndedAt, status } = useAiScriptureStatus();
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (!listening) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [listening]);
  const began = sessionStartedAt ?? status.startedAt;
  if (began === null) return null;
  const end = listening ? now : (sessionEndedAt ?? now);
  return (
    <span className="qv-assistant-elapsed" title={t('assistant.duration')} data-testid="assistant-elapsed">
      {formatDuration(end - began)}
    </span>
  );
}

/** The bars lit for a level: bar i (1 to 24) from a level of i/24. */
export function litBars(level: number): number {
  let lit = 0;
  while (lit < METER_BARS && level >= (lit + 1) / METER_BARS) lit += 1;
  return lit;
}

/** The 24 bars in their tones; drawn once, lit or not. */
const MeterBars = memo(function MeterBars() {
  const bars = [];
  for (let i = 1; i <= METER_BARS; i += 1) {
    const tone = i > METER_BARS - 3 ? 'live' : i > METER_BARS - 7 ? 'warning' : 'success';
    bars.push(<span key={i} className={`qv-assistant-bar is-${tone}`} />);
  }
  return <>{bars}</>;
});

/** The meter alone follows the level, fifteen times a second. The lit row is drawn once and
 *  a cover of unlit bars slides over it, so a change moves two layers and repaints nothing:
 *  changing 24 bars repaints each of them and costs frames. */
function LevelMeter({ listening }: { listening: boolean }) {
  const t = useT();
  const level = useAiScriptureLevel();
  const lit = listening ? litBars(level) : 0;
  const shift = (lit / METER_BARS) * 100;
  return (
    <span
      className="qv-assistant-meter"
      role="img"
      aria-label={t('assistant.level')}
      data-testid="assistant-meter"
      data-lit={lit}
    >
      <MeterBars />
      <span className="qv-assistant-meter-cover" style={{ transform: `translateX(${shift}%)` }}>
        <span className="qv-assistant-meter-unlit" style={{ transform: `translateX(-${shift}%)` }}>
          <MeterBars />
        </span>
      </span>
    </span>
  );
}

function TranscriptPane() {
  const t = useT();
  const { transcript, interim } = useAiScriptureTranscript();
  // Interim text changes several times a second: the 500 finals are joined and counted
  // only when a final arrives.
  const finals = useMemo(() => transcript.map((segment) => `${segment.text} `).join(''), [transcript]);
  const words = useMemo(() => wordCount(transcript), [transcript]);
  const pane = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);

  useLayoutEffect(() => {
    const element = pane.current;
    if (following && element) element.scrollTop = element.scrollHeight;
  }, [transcript, interim, following]);

  const onScroll = () => {
    const element = pane.current;
    if (!element) return;
    setFollowing(element.scrollHeight - element.scrollTop - element.clientHeight <= FOLLOW_SLACK_PX);
  };

  return (
    <section className="qv-assistant-pane" aria-label={t('assistant.transcript')}>
      <header className="qv-assistant-pane-head">
        <h3>{t('assistant.transcript')}</h3>
        {transcript.length > 0 && (
          <>
            <span className="qv-assistant-count">
              {t('assistant.transcriptCount', { segments: transcript.length, words })}
            </span>
            <Button
              variant="ghost"
              size="xs"
              icon="trash"
              aria-label={t('assistant.clear')}
              title={t('assistant.clear')}
              onClick={() => {
                void assistantActions.run('assistantClear', 'button');
                setFollowing(true);
              }}
            />
          </>
        )}
      </header>
      <div className="qv-assistant-transcript" ref={pane} onScroll={onScroll} data-testid="assistant-transcript">
        {transcript.length === 0 && !interim ? (
          <p className="qv-assistant-placeholder">{t('assistant.transcriptPlaceholder')}</p>
        ) : (
          <>
            {/* The interim words have a line of their own: changing them several times a
                second then never lays out the long paragraph of finals again. */}
            {finals && <p>{finals}</p>}
            {interim && <p className="qv-assistant-interim">{interim.text}</p>}
          </>
        )}
      </div>
      {!following && (
        <Button variant="ghost" size="xs" onClick={() => setFollowing(true)}>
          {t('assistant.jumpToLatest')}
        </Button>
      )}
    </section>
  );
}

function SuggestionsPane({ hidden }: { hidden: ReadonlySet<string> }) {
  const t = useT();
  const suggestions = useAiScriptureSuggestions();
  const list = useRef<HTMLDivElement>(null);
  const shown = suggestions.filter((s) => !hidden.has(s.id));
  useLayoutEffect(() => {
    if (list.current) list.current.scrollTop = 0;
  }, [suggestions]);
  return (
    <section className="qv-assistant-pane" aria-label={t('assistant.detected')}>
      <header className="qv-assistant-pane-head">
        <h3>{t('assistant.detected')}</h3>
        {shown.length > 0 && <span className="qv-assistant-count">{t('assistant.found', { n: shown.length })}</span>}
      </header>
      <div className="qv-assistant-cards" ref={list} data-testid="assistant-cards">
        {shown.length === 0 ? (
          <p className="qv-assistant-placeholder">{t('assistant.detectedPlaceholder')}</p>
        ) : (
          shown.map((s) => <SuggestionCard key={s.id} suggestion={s} />)
        )}
      </div>
    </section>
  );
}

const EVIDENCE_KEYS: Record<string, TranslationKey> = {
  reference: 'assistant.evidence.reference',
  quote: 'assistant.evidence.quote',
  paraphrase: 'assistant.evidence.paraphrase',
  command: 'assistant.evidence.command',
};

const FEEDBACK: readonly FeedbackKind[] = ['correct', 'wrong', 'not_quote', 'suppress'];
const RATE_ACTIONS = {
  correct: 'assistantRateCorrect',
  wrong: 'assistantRateWrong',
  not_quote: 'assistantRateNotQuote',
  suppress: 'assistantSuppress',
} as const satisfies Record<FeedbackKind, AssistantActionName>;

function sameVerse(item: DisplayItem | null, s: ScriptureSuggestion): boolean {
  return (
    item?.type === 'Verse' &&
    item.data.book === s.verse.book &&
    item.data.chapter === s.verse.chapter &&
    item.data.verse === s.verse.verse
  );
}

const SuggestionCard = memo(function SuggestionCard({ suggestion: s }: { suggestion: ScriptureSuggestion }) {
  const t = useT();
  const { recordManualStage } = useAiScriptureOps();
  const marks = useConsoleShallow((state) => ({
    onAir: sameVerse(state.liveItem, s),
    staged: sameVerse(state.stagedItem, s),
  }));
  const [pressed, setPressed] = useState<FeedbackKind | null>(null);
  const reference = passageReference(s);
  const kinds = evidenceKinds(s);
  const loose = isLooseQuote(s);
  const label =
    loose && kinds.length === 1
      ? t('assistant.possibleQuote')
      : kinds.map((kind) => (EVIDENCE_KEYS[kind] ? t(EVIDENCE_KEYS[kind]) : kind)).join(' + ');
  const percent = confidencePercent(s.confidence);
  const tone = percent >= 90 ? 'success' : percent >= 75 ? 'stage' : 'warning';
  const quoted = s.detection === 'quote' || kinds.includes('quote');

  const stage = async () => {
    try {
      recordManualStage(s, await runAction('stageItem', 'button', verseItem(s)));
    } catch (error) {
      toast(t('assistant.couldNotStage', { reference, error: messageOf(error) }));
    }
  };
  const goLive = async () => {
    try {
      await runAction('sendItemLive', 'button', verseItem(s));
    } catch (error) {
      toast(t('assistant.couldNotLive', { reference, error: messageOf(error) }));
    }
  };
  const rate = (kind: FeedbackKind) => {
    void assistantActions.run(RATE_ACTIONS[kind], 'button', s).then((rated) => {
      if (rated) setPressed(kind);
    });
  };

  return (
    <article className="qv-assistant-card" aria-label={reference} data-testid="assistant-card">
      <header className="qv-assistant-card-head">
        <strong>{reference}</strong>
        <span className="qv-assistant-version">{s.verse.version}</span>
        {marks.onAir ? (
          <span className="qv-assistant-mark is-live">{t('assistant.onAir')}</span>
        ) : marks.staged ? (
          <span className="qv-assistant-mark is-stage">{t('assistant.staged')}</span>
        ) : null}
        <span className={`qv-assistant-confidence is-${tone}`}>{percent}%</span>
      </header>
      <div className="qv-assistant-tags">
        <span className="qv-assistant-evidence">{label}</span>
        {loose && <span className="qv-assistant-review">{t('assistant.reviewOnly')}</span>}
      </div>
      <p className="qv-assistant-text">{s.verse.text}</p>
      {s.citationConflict && <p className="qv-assistant-conflict">{s.citationConflict}</p>}
      <div className="qv-assistant-actions">
        <Button variant="stage-outline" size="xs" onClick={() => void stage()}>
          {t('bible.stage')}
        </Button>
        <Button variant="live" size="xs" title={t('assistant.goLiveTip')} onClick={() => void goLive()}>
          {t('bible.goLive')}
        </Button>
      </div>
      {/* Rating is secondary to Stage and Go live: a quieter row of its own. */}
      <div className="qv-assistant-feedback">
        {FEEDBACK.filter((kind) => kind !== 'not_quote' || quoted).map((kind) => (
          <button
            key={kind}
            type="button"
            className="qv-assistant-rate"
            aria-pressed={pressed === kind}
            onClick={() => rate(kind)}
          >
            {t(`assistant.feedback.${kind}`)}
          </button>
        ))}
      </div>
    </article>
  );
});
