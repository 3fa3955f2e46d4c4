// The A/B tab: four preset slots, each taken live with the chosen transition, and
// the swap; its hook keeps the slots and the transition across restarts and
// opens the slots' cameras while the tab shows.
import { useCallback, useEffect, useState } from 'react';
import { writeStored } from '../../store/cameraSlice';
import { Button } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import { useT } from '../../ui/i18n/LocaleProvider';
import { CameraSlotTile } from './CameraSlotTile';
import { useLocalCameraStreams } from './hooks';
import {
  fillSlots,
  PRESETS_KEY,
  readSlots,
  readTransition,
  SLOT_LETTERS,
  swapSlots,
  TRANSITION_KEY,
  type SlotTransition,
  type Slots,
} from './panelLogic';
import { toast, type CameraDesk } from './useCameraDesk';

const readStorage = (key: string): string | null => {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
};

/** The slots (filled from `sources` while empty) and the transition; the slots' cameras open while `open`. */
export function useAbSlots(sources: readonly string[], open: boolean) {
  const [slots, setSlotsState] = useState<Slots>(() => readSlots(readStorage(PRESETS_KEY)));
  const [transition, setTransitionState] = useState<SlotTransition>(() => readTransition(readStorage(TRANSITION_KEY)));
  const setSlots = useCallback((next: Slots) => {
    setSlotsState(next);
    writeStored(PRESETS_KEY, next);
  }, []);
  const setTransition = (next: SlotTransition) => {
    setTransitionState(next);
    writeStored(TRANSITION_KEY, next);
  };
  const sourcesKey = sources.join('\n');
  useEffect(() => {
    setSlotsState((current) => {
      const next = fillSlots(current, sourcesKey ? sourcesKey.split('\n') : []);
      if (next !== current) writeStored(PRESETS_KEY, next);
      return next;
    });
  }, [sourcesKey]);
  const slotStreams = useLocalCameraStreams(open ? slots : [], 'camera-tab-ab-readiness');
  return { slots, setSlots, transition, setTransition, slotStreams };
}

export type AbSlots = ReturnType<typeof useAbSlots>;

export function AbTab({ desk, ab, sources }: { desk: CameraDesk; ab: AbSlots; sources: readonly string[] }) {
  const t = useT();
  const { liveCamera, ready, name, itemFor, onLive } = desk;
  const { slots, setSlots, transition, setTransition, slotStreams } = ab;
  const takeSlot = (id: string | null) => {
    if (!id) return;
    if (!ready(id)) {
      toast('Wait for this camera feed to connect before taking it live');
      return;
    }
    void onLive(itemFor(id));
  };
  const swap = () => {
    const outcome = swapSlots(slots, liveCamera, (id) => ready(id));
    if (outcome.kind === 'refuse') {
      toast(outcome.message);
      return;
    }
    setSlots(outcome.slots);
    if (outcome.live) void onLive(itemFor(outcome.live));
  };
  return (
    <div className="camera-ab">
      <p className="camera-note">{t('camera.abNote')}</p>
      <div className="camera-row">
        <span>{t('camera.transition')}</span>
        {(['none', 'fade'] as const).map((choice) => (
          <Button
            key={choice}
            size="xs"
            variant={transition === choice ? 'primary' : 'ghost'}
            aria-pressed={transition === choice}
            onClick={() => setTransition(choice)}
          >
            {t(choice === 'none' ? 'camera.cut' : 'camera.fade')}
          </Button>
        ))}
      </div>
      <div className="camera-slots">
        {slots.map((slot, index) => {
          const letter = SLOT_LETTERS[index];
          const slotLive = !!slot && slot === liveCamera;
          const slotReady = !!slot && ready(slot);
          return (
            <div key={letter} className={`camera-slot${slotLive ? ' is-on-air' : ''}`}>
              <div className="camera-slot-picture">
                {slot ? (
                  <CameraSlotTile deviceId={slot} stream={slotStreams.get(slot)} />
                ) : (
                  <div className="camera-overlay-text">{t('camera.empty')}</div>
                )}
              </div>
              <div className="camera-slot-head">
                <strong>{letter}</strong>
                {slotLive ? <StatusPill tone="live" label={t('camera.onAir')} /> : null}
              </div>
              <select
                aria-label={t('camera.presetSlot', { letter })}
                value={slot ?? ''}
                onChange={(event) => {
                  const next = [...slots];
                  next[index] = event.target.value || null;
                  setSlots(next);
                }}
              >
                <option value="">{t('camera.noneOption')}</option>
                {sources.map((id) => (
                  <option key={id} value={id}>
                    {name(id)}
                  </option>
                ))}
              </select>
              <Button
                size="sm"
                variant="live-outline"
                disabled={!slot || slotLive || !slotReady}
                onClick={() => takeSlot(slot)}
              >
                {slotLive ? t('camera.onAir') : t('camera.take')}
              </Button>
            </div>
          );
        })}
      </div>
      <Button size="sm" variant="ghost" onClick={swap}>
        {t('camera.swap')}
      </Button>
      <p className="camera-note">{t('camera.swapNote')}</p>
    </div>
  );
}
