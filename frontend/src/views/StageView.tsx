// The stage display: what is live now, what is staged next, the time of day or
// the running timer, and whether a lower third is on air. It follows the
// primary bus through the window's store (the stage window hydrates it).
import { useEffect, useState, type CSSProperties } from 'react';
import type { DisplayItem, OutputConfig, PresentationSettings } from '../store/backend';
import type { TimerData } from '../generated/contract';
import { FittedLowerThird } from '../live/lowerThird/FittedLowerThird';
import { useConsoleShallow } from '../store/consoleStore';
import { itemKey, itemLabel } from '../store/items';
import { translatedItemLabel } from '../ui/i18n/itemLabel';
import { useT } from '../ui/i18n/LocaleProvider';
import { paletteOf } from '../ui/theme/palettes';
import { clockText, readTimer, stageTimerText } from './audience/timeText';
import { SlideBox } from './audience/SlideView';
import './audience/frame.css';
import './stage.css';
import { isRecord } from '../lib/records';

const str = (value: unknown): string => (typeof value === 'string' ? value : '');

export interface StagePalette {
  page: string;
  text: string;
  accent: string;
  header: string;
  rule: string;
  muted: string;
  nowTitle: string;
  nextText: string;
  nextFill: string;
}

const FIXED: StagePalette = {
  page: '#020617',
  text: '#ffffff',
  accent: '#f59e0b',
  header: '#0f172a',
  rule: '#1e293b',
  muted: '#64748b',
  nowTitle: '#cbd5e1',
  nextText: '#fef3c7',
  nextFill: 'rgba(120,53,15,0.1)',
};

/** The stage's colours: the theme's when the settings ask for it, else the fixed dark set. */
export function stagePalette(settings: PresentationSettings | null, config: OutputConfig | null): StagePalette {
  if (!settings?.stage_uses_theme) return FIXED;
  const presentation = isRecord(config?.presentation) ? config.presentation : null;
  const theme = str(presentation?.theme) || settings.theme;
  const palette = paletteOf(theme);
  return {
    page: palette.background,
    text: palette.verseText,
    accent: palette.referenceText,
    header: 'rgba(0,0,0,0.25)',
    rule: 'rgba(255,255,255,0.08)',
    muted: 'rgba(255,255,255,0.5)',
    nowTitle: 'rgba(255,255,255,0.8)',
    nextText: 'rgba(255,255,255,0.9)',
    nextFill: `${palette.referenceText}0d`,
  };
}

export function stageTimer(data: TimerData, now: Date): string {
  const reading = readTimer(data, now);
  return reading.clock ?? stageTimerText(reading.seconds);
}

/** The text body of a panel for an item of any kind. */
export function stageDetail(item: DisplayItem | null, now: Date, cameraText: string): string {
  if (!item) return '';
  switch (item.type) {
    case 'Verse':
      return item.data.text;
    case 'Song':
      return item.data.lines.join('\n');
    case 'Media':
      return item.data.name;
    case 'Timer':
      return stageTimer(item.data, now);
    case 'Camera':
      return cameraText;
    case 'SceneComposition':
      return item.data.zones
        .map((zone) => `${zone.label || zone.id}: ${isRecord(zone.item) ? itemLabel(zone.item) : '—'}`)
        .join('\n');
    case 'CustomSlide':
      return item.data.elements
        .map((element) => str(element.content))
        .filter(Boolean)
        .join('\n');
    default:
      return '';
  }
}

function useClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 250);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const clampLines = (lines: number): CSSProperties => ({
  display: '-webkit-box',
  WebkitLineClamp: lines,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
});

export function StageView() {
  const t = useT();
  const now = useClock();
  const { live, next, settings, lowerThird, outputs, hydrated, appDataDir } = useConsoleShallow((state) => ({
    live: state.liveItem,
    next: state.stagedItem,
    settings: state.settings,
    lowerThird: state.currentLowerThird,
    outputs: state.outputs,
    hydrated: state.isInitialized,
    appDataDir: state.appDataDir,
  }));
  const referenceHeight = settings.reference_output_height ?? 1080;
  const config = outputs.find((output) => output.window_label === 'stage') ?? null;
  const colors = stagePalette(hydrated ? settings : null, config);
  const cameraText = t('stage.cameraFeed');
  const liveTimer = live?.type === 'Timer' ? stageTimer(live.data, now) : null;
  return (
    <div className="stage-view" data-testid="stage-view" style={{ background: colors.page, color: colors.text }}>
      <header className="stage-header" style={{ background: colors.header, borderBottom: `1px solid ${colors.rule}` }}>
        <div className="stage-header-left">
          <span className="stage-small" style={{ color: colors.muted }}>
            {t('stage.label')}
          </span>
          {lowerThird ? (
            <span className="stage-badge" style={{ background: `${colors.accent}33`, color: colors.accent }}>
              {t('stage.ltOnAir')}
            </span>
          ) : null}
        </div>
        {liveTimer !== null ? (
          <span className="stage-header-timer" data-testid="stage-clock">
            {liveTimer}
          </span>
        ) : (
          <span className="stage-header-clock" data-testid="stage-clock">
            {clockText(now)}
          </span>
        )}
        <span className="stage-small" style={{ color: colors.muted }}>
          {t('app.name')}
        </span>
      </header>
      <main className="stage-columns">
        <section className="stage-panel" style={{ borderRight: `1px solid ${colors.rule}` }} data-testid="stage-now">
          <div className="stage-panel-label">
            {/* Keyed by the live item, so each change pulses once more. */}
            <span className="stage-dot" key={itemKey(live)} data-testid="stage-dot" />
            <span style={{ color: '#ef4444' }}>{t('stage.nowLive')}</span>
          </div>
          <div className="stage-title" style={{ color: colors.nowTitle }}>
            {live ? translatedItemLabel(live, t) : '—'}
          </div>
          <div className="stage-body">
            {live?.type === 'Timer' ? (
              <div className="stage-timer-big">{liveTimer}</div>
            ) : live?.type === 'CustomSlide' ? (
              <SlideBox
                slide={live.data}
                referenceHeight={referenceHeight}
                appDataDir={appDataDir}
                theme={live.data.theme}
              />
            ) : (
              <div style={clampLines(8)} className="stage-detail">
                {stageDetail(live, now, cameraText)}
              </div>
            )}
            <FittedLowerThird lowerThird={lowerThird} referenceHeight={referenceHeight} appDataDir={appDataDir} />
          </div>
        </section>
        <section
          className="stage-panel stage-next"
          data-testid="stage-next"
          style={{ border: `2px solid ${colors.accent}66`, background: colors.nextFill }}
        >
          <div className="stage-panel-label" style={{ color: colors.accent }}>
            {t('stage.upNext')}
          </div>
          <div className="stage-title" style={{ color: colors.accent }}>
            {next ? translatedItemLabel(next, t) : '—'}
          </div>
          <div className="stage-body" style={{ color: colors.nextText }}>
            {next?.type === 'Timer' ? (
              <div className="stage-timer-next" style={{ color: colors.accent }}>
                {stageTimer(next.data, now)}
              </div>
            ) : next?.type === 'CustomSlide' ? (
              <SlideBox
                slide={next.data}
                referenceHeight={referenceHeight}
                appDataDir={appDataDir}
                theme={next.data.theme}
              />
            ) : (
              <div style={clampLines(8)} className="stage-detail">
                {stageDetail(next, now, cameraText)}
              </div>
            )}
          </div>
        </section>
      </main>
    </div>
  );
}
