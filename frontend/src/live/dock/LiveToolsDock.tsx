// The Live Tools dock: a drawer below the workspace with the tools of a running
// service. Its top edge resizes it (pointer or arrow keys); the height is kept in
// "pref_bottomDeckH". The open tab lives in the store and survives closing the dock.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { consoleStore, useConsoleShallow, useConsoleStore } from '../../store/consoleStore';
import { PREF_KEYS, writePref } from '../../store/prefs';
import { IconButton } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import { useT } from '../../ui/i18n/LocaleProvider';
import { DOCK_TABS, dockTab, type DockActions } from './dockPanels';
import {
  clampDockHeight,
  DOCK_KEY_STEP,
  DOCK_MIN_HEIGHT,
  dockChips,
  draggedDockHeight,
  type ChipState,
} from './dockLayout';
import './dock.css';

export interface LiveToolsDockProps {
  height: number;
  onHeightChange(height: number): void;
  actions: DockActions;
}

function useInnerHeight(): number {
  const [inner, setInner] = useState(() => window.innerHeight);
  useEffect(() => {
    const follow = () => setInner(window.innerHeight);
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  return inner;
}

function storeHeight(height: number): void {
  writePref(PREF_KEYS.bottomDeckHeight, String(Math.round(height)));
}

function DockChips() {
  const t = useT();
  // The chips read several slices; the labels are rebuilt only when one of them changed.
  const state = useConsoleShallow<ChipState>((store) => ({
    liveItem: store.liveItem,
    ltVisible: store.ltVisible,
    timerRunning: store.timerRunning,
    propItems: store.propItems,
    availableCameras: store.availableCameras,
    selectedCameraId: store.selectedCameraId,
    scenes: store.scenes,
  }));
  const chips = dockChips(state, t);
  return (
    <div className="qv-dock-chips" aria-label={t('dock.status')} role="group">
      {chips.map((chip) => (
        <StatusPill key={chip.id} data-chip={chip.id} tone={chip.tone} pulsing={chip.pulsing} label={chip.label} />
      ))}
    </div>
  );
}

export function LiveToolsDock({ height, onHeightChange, actions }: LiveToolsDockProps) {
  const t = useT();
  const mode = useConsoleStore((state) => state.bottomDeckMode);
  const lit = useConsoleShallow((state) => DOCK_TABS.map((tab) => tab.lit(state)));
  const innerHeight = useInnerHeight();
  const shown = clampDockHeight(height, innerHeight);
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);
  const tabRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const active = dockTab(mode);

  useEffect(() => {
    // Opened from the keyboard or the rail: the open tab takes the focus so every tool is a Tab away.
    tabRefs.current[DOCK_TABS.indexOf(active)]?.focus();
    // Only on opening: later tab changes move the focus themselves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const resize = (next: number) => {
    onHeightChange(next);
    storeHeight(next);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    drag.current = { startY: event.clientY, startHeight: shown };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || !Number.isFinite(event.clientY)) return;
    resize(draggedDockHeight(drag.current.startHeight, drag.current.startY, event.clientY, window.innerHeight));
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    drag.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
  };
  const onHandleKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowUp' ? DOCK_KEY_STEP : event.key === 'ArrowDown' ? -DOCK_KEY_STEP : 0;
    if (step === 0) return;
    event.preventDefault();
    resize(clampDockHeight(shown + step, window.innerHeight));
  };

  const openTab = (index: number) => {
    const tab = DOCK_TABS[(index + DOCK_TABS.length) % DOCK_TABS.length];
    if (!tab) return;
    consoleStore.getState().setBottomDeckMode(tab.id);
    tabRefs.current[DOCK_TABS.indexOf(tab)]?.focus();
  };
  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = DOCK_TABS.indexOf(active);
    const next =
      event.key === 'ArrowRight'
        ? index + 1
        : event.key === 'ArrowLeft'
          ? index - 1
          : event.key === 'Home'
            ? 0
            : event.key === 'End'
              ? DOCK_TABS.length - 1
              : null;
    if (next === null) return;
    // Arrow keys here move between tabs; they must not reach the console's live navigation.
    event.preventDefault();
    openTab(next);
  };

  return (
    <section
      className="qv-live-dock"
      aria-label={t('dock.title')}
      style={{ height: shown }}
      data-testid="live-tools-dock"
    >
      <div
        className="qv-dock-handle"
        role="separator"
        aria-orientation="horizontal"
        aria-label={t('dock.resize')}
        aria-valuemin={DOCK_MIN_HEIGHT}
        aria-valuemax={Math.max(DOCK_MIN_HEIGHT, Math.floor(innerHeight * 0.55))}
        aria-valuenow={shown}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onKeyDown={onHandleKey}
      />
      <header className="qv-dock-header">
        <h2 className="qv-dock-title">{t('dock.title')}</h2>
        <div className="qv-dock-tabs" role="tablist" aria-label={t('dock.title')} onKeyDown={onTabKey}>
          {DOCK_TABS.map((tab, index) => {
            const selected = tab.id === active.id;
            return (
              <button
                key={tab.id}
                ref={(element) => {
                  tabRefs.current[index] = element;
                }}
                type="button"
                role="tab"
                id={`qv-dock-tab-${tab.id}`}
                aria-selected={selected}
                aria-controls="qv-dock-body"
                tabIndex={selected ? 0 : -1}
                className={`qv-dock-tab${selected ? ' is-active' : ''}`}
                data-tab={tab.id}
                onClick={() => openTab(index)}
              >
                <span className={`qv-dock-dot${lit[index] ? ' is-lit' : ''}`} aria-hidden="true" />
                {t(tab.labelKey)}
              </button>
            );
          })}
        </div>
        <DockChips />
        <IconButton
          icon="close"
          label={t('dock.close')}
          className="qv-dock-close"
          onClick={() => consoleStore.getState().setBottomDeckOpen(false)}
        />
      </header>
      <div
        id="qv-dock-body"
        className="qv-dock-body slim-scroll"
        role="tabpanel"
        aria-labelledby={`qv-dock-tab-${active.id}`}
        data-panel={active.id}
      >
        {active.panel(actions)}
      </div>
    </section>
  );
}
