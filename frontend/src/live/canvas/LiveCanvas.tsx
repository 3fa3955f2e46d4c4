// The band at the top of the console's main area: the service plan's Up next list,
// the Preview monitor (what is staged), the Program monitor (what the audience sees)
// and the control column, for the program bus chosen as the Target.
import { useState, type KeyboardEvent } from 'react';
import type { DisplayItem, PresentationSettings } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { itemLiveStrip } from '../../store/items';
import { Spinner } from '../../ui/components/icons';
import { ConfirmDialog } from '../../ui/dialogs/Modal';
import { translatedItemLabel } from '../../ui/i18n/itemLabel';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useTakeKey } from '../../shell/takeKey';
import { CanvasMonitor } from './CanvasMonitor';
import { builtInBusName, canvasView, monitorOptionLabel } from './canvasModel';
import { isPlayableMedia } from './mediaTransport';
import { PreviewCard } from './PreviewCard';
import { ProgramSurfacePreview } from './ProgramSurfacePreview';
import { TransportBar } from './TransportBar';
import { UpNextList } from './UpNextList';
import { useMonitors, useOutputWindowCommands } from './useOutputWindow';
import { useMediaTransport } from './useMediaTransport';
import './canvas.css';

export interface LiveCanvasProps {
  goLive: () => unknown;
  clearStaged: () => unknown;
  clearLive: () => Promise<unknown>;
  updateSettings: (settings: PresentationSettings) => unknown;
  stageItem: (item: DisplayItem) => unknown;
  onAddToSchedule: (item: DisplayItem) => unknown;
  onApplyScene?: (sceneId: string) => unknown;
  onRemoveFromSchedule?: (entryId: string) => unknown;
}

/** The projector's media, driven from the Program monitor while a video or audio item is on air. */
function ProgramTransport({ item }: { item: DisplayItem }) {
  const transport = useMediaTransport(item, false);
  return (
    <div className="lc-program-transport" data-testid="program-transport">
      <TransportBar transport={transport} compact />
    </div>
  );
}

/** Enter on a focused control of the canvas works that control only: the console's
 *  Enter (take live) must not also run, so Blackout or Clear never puts the staged
 *  item on air as well. */
function keepEnterHere(event: KeyboardEvent) {
  if (event.key !== 'Enter' || event.defaultPrevented) return;
  const target = event.target;
  if (target instanceof HTMLButtonElement) {
    event.preventDefault();
    if (!target.disabled) target.click();
  } else if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement) {
    event.preventDefault();
  }
}

export function LiveCanvas(props: LiveCanvasProps) {
  const t = useT();
  const s = useConsoleShallow((state) => ({
    stagedItem: state.stagedItem,
    liveItem: state.liveItem,
    ltVisible: state.ltVisible,
    currentLowerThird: state.currentLowerThird,
    settings: state.settings,
    outputBuses: state.outputBuses,
    selectedOutputBusId: state.selectedOutputBusId,
    outputBusItems: state.outputBusItems,
    outputs: state.outputs,
    outputStates: state.outputStates,
    busyActions: state.busyActions,
  }));
  // FIXME: the console keeps no visibility flag of its own for the projector yet; the
  // output records decide, and without them the projector counts as hidden.
  const view = canvasView({ ...s, outputVisible: false });
  const monitors = useMonitors();
  const [guides, setGuides] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const busy = (name: string) => s.busyActions.includes(name);
  const { windowBusy, openOutput, toggleTargetWindow, assignMonitor } = useOutputWindowCommands(view, busy);

  const stagedTitle = view.staged ? translatedItemLabel(view.staged, t) : '';
  const onAirTitle = view.onAir ? translatedItemLabel(view.onAir, t) : '';
  const onAirProgress = itemLiveStrip(view.onAir)?.progress ?? null;
  const settings = s.settings;
  const goLiveBusy = busy('goLive');
  const takeKey = useTakeKey();
  const takeKeyShown = takeKey === 'Enter' ? t('canvas.enterKey') : takeKey;
  const clearBusy = busy('clearLive');
  const logoHint = view.logoShown
    ? t('canvas.logoHideHint')
    : view.logoAvailable
      ? t('canvas.logoShowHint')
      : t('canvas.logoMissingHint');
  const busLabel = (bus: { id: string; label: string; primary?: boolean }) => {
    const builtIn = builtInBusName(bus);
    return builtIn === 'primary'
      ? t('canvas.busPrimary')
      : builtIn === 'overflow'
        ? t('canvas.busOverflow')
        : bus.label;
  };
  const programSubtitle = view.primary
    ? t('canvas.audienceOutput')
    : t('canvas.busOutput', { label: (view.bus && busLabel(view.bus)) || t('canvas.auxiliary') });

  return (
    <section className="lc-canvas" aria-label={t('canvas.heading')} data-testid="live-canvas" onKeyDown={keepEnterHere}>
      <div className="lc-inner">
        <header className="lc-header">
          <h2 className="lc-heading">{t('canvas.heading')}</h2>
          <div className="lc-legend" aria-label={t('canvas.legendLabel')}>
            <span className="lc-legend-dot lc-dot-stage" aria-hidden="true" />
            {t('canvas.legendPreview')}
            <span className="lc-legend-dot lc-dot-live" aria-hidden="true" />
            {t('canvas.legendProgram')}
          </div>
          <label className="lc-field">
            <span className="lc-field-label">{t('canvas.target')}</span>
            <select
              className="lc-select"
              aria-label={t('canvas.targetLabel')}
              value={view.busValue}
              onChange={(event) => consoleStore.getState().setSelectedOutputBusId(event.target.value)}
            >
              {s.outputBuses.map((bus) => (
                <option key={bus.id} value={bus.id}>
                  {busLabel(bus)}
                </option>
              ))}
            </select>
          </label>
          {view.targetWindow && monitors.length > 1 ? (
            <label className="lc-field lc-screen">
              <span className="lc-field-label">{t('canvas.screen')}</span>
              <select
                className="lc-select"
                aria-label={t('canvas.screenLabel')}
                value={view.targetWindow.monitor_name ?? ''}
                disabled={busy('output-monitor')}
                onChange={(event) => void assignMonitor(event.target.value)}
              >
                <option value="">{t('canvas.screenAuto')}</option>
                {monitors.map((monitor) => (
                  <option key={monitor.name} value={monitor.name}>
                    {monitorOptionLabel(monitor, t('canvas.screenPrimary'))}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          <button
            type="button"
            className={`lc-switch${guides ? ' is-on' : ''}`}
            aria-pressed={guides}
            title={t('canvas.guidesHint')}
            onClick={() => setGuides((on) => !on)}
          >
            <span className="lc-switch-track" aria-hidden="true">
              <span className="lc-switch-thumb" />
            </span>
            {t('canvas.guides')}
          </button>
        </header>

        <div className="lc-grid">
          <UpNextList
            className="lc-upnext"
            fill
            onStage={(item) => void props.stageItem(item)}
            onAddToSchedule={(item) => void props.onAddToSchedule(item)}
            onApplyScene={props.onApplyScene ? (id) => void props.onApplyScene?.(id) : undefined}
            onRemoveFromSchedule={
              props.onRemoveFromSchedule ? (id) => void props.onRemoveFromSchedule?.(id) : undefined
            }
          />
          <CanvasMonitor
            tone="stage"
            title={t('canvas.preview')}
            state={view.staged ? t('canvas.stagedState') : t('canvas.emptyState')}
            subtitle={t('canvas.safeToReview')}
            item={view.staged}
            empty={t('canvas.nothingStaged')}
            onClear={() => void props.clearStaged()}
            clearDisabled={!view.staged}
            guides={guides}
          >
            <PreviewCard item={view.staged} empty={t('canvas.stageIsEmpty')} isLocalPreview />
          </CanvasMonitor>
          <CanvasMonitor
            tone="live"
            title={t('canvas.program')}
            state={view.onAir ? t('canvas.onAirState') : t('canvas.clearState')}
            subtitle={programSubtitle}
            item={view.onAir}
            empty={t('canvas.outputClear')}
            hideEmptyOverlay
            guides={guides}
          >
            {view.primary ? (
              <>
                <ProgramSurfacePreview />
                {view.onAir && isPlayableMedia(view.onAir) ? <ProgramTransport item={view.onAir} /> : null}
              </>
            ) : (
              <PreviewCard item={view.onAir} empty={t('canvas.outputClear')} isLocalPreview />
            )}
          </CanvasMonitor>

          <div className="lc-controls">
            <div className="lc-status">
              <span className={`lc-status-dot${view.onAir ? ' is-live' : ''}`} aria-hidden="true" />
              <span className="lc-status-live">{t('canvas.live')}</span>
              <span className="lc-status-title" data-testid="live-label" title={onAirTitle}>
                {view.onAir ? onAirTitle : t('canvas.nothingOnAir')}
              </span>
              {onAirProgress ? (
                <span className="lc-status-progress" data-testid="live-progress">
                  {t('canvas.slideProgress', { n: onAirProgress.slide, count: onAirProgress.count })}
                </span>
              ) : null}
            </div>
            {view.onAir && !view.reaching ? (
              <div className="lc-warning" role="status">
                <span className="lc-warning-text">
                  <strong>{t('canvas.outputOff')}</strong>
                  <span>{t('canvas.notReaching')}</span>
                </span>
                <button
                  type="button"
                  className="lc-warning-open"
                  disabled={windowBusy}
                  onClick={() => void openOutput()}
                >
                  {windowBusy ? t('canvas.opening') : t('canvas.open')}
                </button>
              </div>
            ) : null}
            <button
              type="button"
              className="lc-take"
              disabled={!view.staged || goLiveBusy}
              aria-busy={goLiveBusy || undefined}
              title={
                view.staged
                  ? t('canvas.takeHint', { title: stagedTitle, key: takeKeyShown })
                  : t('canvas.stageFirstHint')
              }
              onClick={() => void props.goLive()}
            >
              <span className="lc-take-main">
                {goLiveBusy ? (
                  <Spinner size={16} />
                ) : (
                  <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
                    <path d="M7 4v16l13-8z" fill="currentColor" />
                  </svg>
                )}
                <span>{t('canvas.takeLive')}</span>
                {view.staged ? (
                  <kbd className="lc-key" data-testid="take-key">
                    {takeKeyShown}
                  </kbd>
                ) : null}
              </span>
              <span className="lc-take-sub" data-testid="stage-label">
                {view.staged ? stagedTitle : t('canvas.stageFirst')}
              </span>
            </button>
            <div className={`lc-buttons${view.primary ? ' is-three' : ''}`}>
              {view.primary ? (
                <>
                  <button
                    type="button"
                    className="lc-button"
                    aria-pressed={view.logoShown}
                    disabled={!view.logoAvailable && !view.logoShown}
                    title={logoHint}
                    onClick={() =>
                      void props.updateSettings({ ...settings, show_background_logo: !settings.show_background_logo })
                    }
                  >
                    {view.logoShown ? t('canvas.hideLogo') : t('canvas.logo')}
                  </button>
                  <button
                    type="button"
                    className="lc-button"
                    aria-pressed={settings.is_blanked}
                    title={settings.is_blanked ? t('canvas.restoreHint') : t('canvas.blackoutHint')}
                    onClick={() => void props.updateSettings({ ...settings, is_blanked: !settings.is_blanked })}
                  >
                    {settings.is_blanked ? t('canvas.restore') : t('canvas.blackout')}
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="lc-button"
                  aria-pressed={view.targetWindowVisible}
                  disabled={!view.targetWindow || busy('output-bus-window')}
                  aria-busy={busy('output-bus-window') || undefined}
                  onClick={() => void toggleTargetWindow()}
                >
                  {busy('output-bus-window') ? <Spinner size={12} /> : null}
                  {view.targetWindowVisible ? t('canvas.outputOn') : t('canvas.openOutput')}
                </button>
              )}
              <button
                type="button"
                className="lc-button lc-button-clear"
                title={t('canvas.clearHint')}
                disabled={!view.occupied || clearBusy}
                aria-busy={clearBusy || undefined}
                onClick={() => setConfirming(true)}
              >
                {clearBusy ? <Spinner size={12} /> : null}
                {t('canvas.clear')}
              </button>
            </div>
            <p className="lc-note">
              <strong>{t('canvas.blackout')}</strong>
              {t('canvas.noteBlanks')}
              <strong>{t('canvas.clear')}</strong>
              {t('canvas.noteRemoves')}
            </p>
          </div>
        </div>
      </div>
      <ConfirmDialog
        open={confirming}
        title={t('canvas.confirmTitle')}
        description={view.onAir ? t('canvas.confirmItem', { title: onAirTitle }) : t('canvas.confirmNoItem')}
        confirmLabel={t('canvas.confirmButton')}
        confirmVariant="live"
        busy={clearBusy}
        onConfirm={async () => {
          try {
            await props.clearLive();
          } finally {
            setConfirming(false);
          }
        }}
        onClose={() => setConfirming(false)}
      />
    </section>
  );
}
