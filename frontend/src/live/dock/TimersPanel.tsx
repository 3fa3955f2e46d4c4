// The timers panel: countdown, count-up or clock, with an optional caption, put on
// the stage preview or the program. "Timer running" means the panel's own start
// went live; Stop and Reset take off the air only a timer.
import { useId, useState } from 'react';
import type { DisplayItem } from '../../store/backend';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import {
  displayLive,
  liveOnBus,
  resetTimer,
  type ClearBus,
  stagePreview,
  startTimer,
  stopTimer,
  timerBus,
} from './timerActions';
import { DURATION_LIMITS, TIMER_TYPES, durationField, isTimer } from './timerItem';

export interface TimersPanelProps {
  onStage(item: DisplayItem): Promise<boolean>;
  onLive(item: DisplayItem): Promise<boolean>;
  onClear: ClearBus;
}

const TYPE_KEYS: Record<string, TranslationKey> = {
  countdown: 'dock.timer.countdown',
  countup: 'dock.timer.countup',
  clock: 'dock.timer.clock',
};

const DURATION_FIELDS = [
  { field: 'timerHours', key: 'dock.timer.hours' },
  { field: 'timerMinutes', key: 'dock.timer.mins' },
  { field: 'timerSeconds', key: 'dock.timer.secs' },
] as const;

export function TimersPanel({ onStage, onLive, onClear }: TimersPanelProps) {
  const t = useT();
  const labelId = useId();
  const [pending, setPending] = useState<'start' | 'stop' | null>(null);
  const state = useConsoleShallow((store) => ({
    timerType: store.timerType,
    timerHours: store.timerHours,
    timerMinutes: store.timerMinutes,
    timerSeconds: store.timerSeconds,
    timerLabel: store.timerLabel,
    running: store.timerRunning,
    onAir: isTimer(liveOnBus(store, timerBus(store))),
    busy: store.busyActions.includes('goLive') || store.busyActions.includes('stage'),
  }));
  const status = state.running ? 'dock.timer.running' : state.onAir ? 'dock.timer.live' : 'dock.timer.stopped';

  const run = async (which: 'start' | 'stop') => {
    setPending(which);
    try {
      await (which === 'start' ? startTimer(onLive, onStage) : stopTimer(onClear));
    } finally {
      setPending(null);
    }
  };

  return (
    <div className="qv-timers" data-testid="timers-panel">
      <div className={`qv-timers-status${state.running ? ' is-running' : ''}`} role="status">
        <span className={`qv-dock-dot${state.running ? ' is-lit is-pulsing' : ''}`} aria-hidden="true" />
        <span className="qv-timers-status-text">{t(status)}</span>
        {state.onAir && <span className="qv-timers-onair">{t('dock.timer.onAir')}</span>}
      </div>

      <fieldset className="qv-dock-fieldset">
        <legend className="qv-dock-label">{t('dock.timer.type')}</legend>
        <div className="qv-segmented" role="group">
          {TIMER_TYPES.map((type) => (
            <button
              key={type}
              type="button"
              className={`qv-segment${state.timerType === type ? ' is-active' : ''}`}
              aria-pressed={state.timerType === type}
              onClick={() => consoleStore.getState().updateTimerForm({ timerType: type })}
            >
              {t(TYPE_KEYS[type] ?? 'dock.timer.countdown')}
            </button>
          ))}
        </div>
      </fieldset>

      {state.timerType === 'countdown' && (
        <fieldset className="qv-dock-fieldset">
          <legend className="qv-dock-label">{t('dock.timer.duration')}</legend>
          <div className="qv-timers-duration">
            {DURATION_FIELDS.map(({ field, key }) => (
              <label key={field} className="qv-timers-field">
                <span className="qv-dock-caption">{t(key)}</span>
                <input
                  className="qv-dock-input qv-timers-number"
                  type="text"
                  inputMode="numeric"
                  value={String(state[field])}
                  onChange={(event) =>
                    consoleStore
                      .getState()
                      .updateTimerForm({ [field]: durationField(event.target.value, DURATION_LIMITS[field]) })
                  }
                />
              </label>
            ))}
          </div>
        </fieldset>
      )}

      <div className="qv-dock-fieldset">
        <label className="qv-dock-label" htmlFor={labelId}>
          {t('dock.timer.label')}
        </label>
        <input
          id={labelId}
          className="qv-dock-input"
          type="text"
          value={state.timerLabel}
          placeholder={t('dock.timer.labelPlaceholder')}
          onChange={(event) => consoleStore.getState().updateTimerForm({ timerLabel: event.target.value })}
        />
      </div>

      <div className="qv-timers-actions">
        {state.running ? (
          <Button variant="live" size="sm" loading={pending === 'stop'} onClick={() => void run('stop')}>
            {t('dock.timer.stop')}
          </Button>
        ) : (
          <Button
            variant="live"
            size="sm"
            loading={pending === 'start'}
            disabled={state.busy && pending !== 'start'}
            onClick={() => void run('start')}
          >
            {t('dock.timer.start')}
          </Button>
        )}
        <Button variant="ghost" size="sm" onClick={() => resetTimer(onClear)}>
          {t('dock.timer.reset')}
        </Button>
      </div>

      <div className="qv-timers-actions">
        <Button variant="stage-outline" size="sm" disabled={state.busy} onClick={() => void stagePreview(onStage)}>
          {t('dock.timer.stagePreview')}
        </Button>
        <Button variant="live-outline" size="sm" disabled={state.busy} onClick={() => void displayLive(onLive)}>
          {t('dock.timer.displayLive')}
        </Button>
      </div>
    </div>
  );
}
