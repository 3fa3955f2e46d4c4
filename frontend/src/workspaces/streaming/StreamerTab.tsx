// The streaming workspace: the destinations kept in "stream-main", the capture size and rate,
// the program-audio input, and Go Live All / Stop All for the one broadcast.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { OutputConfig, StreamDestination } from '../../generated/contract';
import { ProgramSurfacePreview } from '../../live/canvas/ProgramSurfacePreview';
import { asJson, invoke } from '../../store/backend';
import { consoleStore, useConsoleStore } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { useT } from '../../ui/i18n/LocaleProvider';
import { useProgramAudio } from '../recordings/ProgramAudioProvider';
import { CaptureRows, type CaptureRowsText } from '../recordings/CaptureRows';
import { captureSettings, withCapture } from '../recordings/recordingFormat';
import '../recordings/recordings.css';
import { broadcastActions, openBroadcastDoor } from './broadcastActions';
import { createDestinationSaver } from './destinationSaver';
import {
  STREAM_CONFIG_ID,
  STREAM_DESTINATION_PRESETS,
  blockingReason,
  destinationFromPreset,
  destinationState,
  goLiveGate,
  loadDestinations,
  presetOf,
  startDestinations,
  withPlatform,
  type Capabilities,
} from './streamingModel';
import { useBroadcast } from './useBroadcast';
import { useSystemDiagnostics } from '../diagnostics/SystemDiagnosticsProvider';
import './streaming.css';

const updateOutputs = async (configs: OutputConfig[]) => {
  await invoke('outputs_update', { configs: asJson(configs) });
};

const NO_CAPABILITIES_KNOWN: Capabilities = {};

const STREAMER_ROWS: CaptureRowsText = {
  sizeId: 'qv-streamer-size',
  resolutionTitle: 'streamer.resolutionTitle',
  fpsTitle: 'streamer.fpsTitle',
  captureHint: 'streamer.captureHint',
  inputTitle: 'streamer.inputTitle',
  audioHint: 'streamer.audioHint',
};

export default function StreamerTab() {
  const t = useT();
  // Platforms are brand names; only the generic one is words, shown in the operator's language.
  const presetName = (preset: { platform: string; label: string }) =>
    preset.platform === 'custom-rtmp' ? t('streamer.preset.custom') : preset.label;
  const outputs = useConsoleStore((state) => state.outputs);
  const audio = useProgramAudio();
  const broadcast = useBroadcast();
  const [list, setList] = useState<StreamDestination[]>([]);
  const [saving, setSaving] = useState(false);
  // RTMP and NDI availability come from the console's readiness checks; before they have
  // run nothing is blocked.
  const caps: Capabilities = useSystemDiagnostics().capabilities ?? NO_CAPABILITIES_KNOWN;
  const saver = useMemo(
    () =>
      createDestinationSaver({
        outputs: () => consoleStore.getState().outputs,
        update: updateOutputs,
        commit: (configs) => consoleStore.getState().setOutputs(configs),
        onSaving: setSaving,
      }),
    [],
  );
  useEffect(() => () => saver.cancel(), [saver]);

  const streamConfig = outputs.find((output) => output.id === STREAM_CONFIG_ID);
  const loadedFrom = useRef<OutputConfig | undefined>(undefined);
  useEffect(() => {
    if (!streamConfig || loadedFrom.current === streamConfig) return;
    loadedFrom.current = streamConfig;
    const loaded = loadDestinations(outputs);
    if (!loaded) return;
    setList(loaded.list);
    if (loaded.migrated) void saver.saveNow(loaded.list);
  }, [streamConfig, outputs, saver]);

  const capture = captureSettings(outputs, STREAM_CONFIG_ID);
  const outputVisible = outputs.find((output) => output.id === 'output')?.visible ?? false;
  const active = broadcast.status.active;
  const locked = active || broadcast.pending;
  const gate = goLiveGate(list, caps, { active, pending: broadcast.pending, outputVisible });
  const blocked = blockingReason(list, caps);
  const anyEnabled = list.some((destination) => destination.enabled);
  const rtmpEnabled = list.some((destination) => destination.enabled && destination.mode === 'rtmp');
  const withAudio = rtmpEnabled && audio.enabled && audio.device !== null;

  const edit = (next: StreamDestination[], typing = false) => {
    setList(next);
    if (typing) saver.schedule(next);
    else void saver.saveNow(next);
  };
  const change = (id: string, patch: (destination: StreamDestination) => StreamDestination, typing = false) =>
    edit(
      list.map((destination) => (destination.id === id ? patch(destination) : destination)),
      typing,
    );

  const setCapture = async (width: number, height: number, fps: number) => {
    const configs = withCapture(consoleStore.getState().outputs, { width, height, fps }, STREAM_CONFIG_ID);
    try {
      await updateOutputs(configs);
      consoleStore.getState().setOutputs(configs);
    } catch (error) {
      console.error('outputs_update failed:', error);
    }
  };

  const goLive = async () => {
    if (blocked) {
      consoleStore.getState().setToast(
        t(blocked.kind === 'ndi' ? 'streamer.ndiUnavailable' : 'streamer.rtmpUnavailable', {
          reason: blocked.reason,
        }),
      );
      return false;
    }
    await saver.saveNow(list);
    const sent = startDestinations(list, audio);
    return broadcast.start({ ...sent, width: capture.width, height: capture.height, fps: capture.fps });
  };

  // The door of Go Live All and Stop All, opened anew after each render so the actions read
  // this render's list, gate and status.
  useEffect(() =>
    openBroadcastDoor({
      canStart: gate.enabled,
      canStop: active && !broadcast.pending,
      start: goLive,
      stop: broadcast.stop,
    }),
  );

  return (
    <div className="qv-recorder qv-streamer">
      <header className="qv-recorder-header">
        <h2>{t('streamer.title')}</h2>
        {active && <span className="qv-streamer-pill qv-streamer-pill-live">{t('streamer.pill.live')}</span>}
        {saving && <span className="qv-recorder-hint">{t('streamer.saving')}</span>}
      </header>
      <div className="qv-recorder-columns">
        <section className="qv-recorder-left">
          <div className="qv-recorder-preview">
            <ProgramSurfacePreview />
            {active && (
              <div className="qv-recorder-badge" role="status">
                <span className="qv-recorder-dot" aria-hidden="true" /> {t('streamer.liveBadge')}
                {withAudio ? ` ${t('recorder.audioBadge')}` : ''}
              </div>
            )}
          </div>
          <div className="qv-recorder-buttons">
            {locked ? (
              <Button
                variant="live"
                disabled={broadcast.pending}
                onClick={() => void broadcastActions.run('broadcastStop', 'button')}
              >
                {t('streamer.stopAll')}
              </Button>
            ) : (
              <Button
                variant="primary"
                disabled={!gate.enabled}
                title={t(gate.tooltip.key, gate.tooltip.values)}
                onClick={() => void broadcastActions.run('broadcastStart', 'button')}
              >
                {t('streamer.goLiveAll')}
              </Button>
            )}
          </div>
          {/* The reason Go Live All is off, in words: its title shows only under a pointer, and
              an operator who pressed the key must see why nothing happened. */}
          {!locked && !anyEnabled && (
            <p className="qv-recorder-hint" data-testid="streamer-gate">
              {t('streamer.tip.enableOne')}
            </p>
          )}
          {blocked?.kind === 'rtmp' && (
            <p className="qv-recorder-warning">{t('streamer.rtmpDisabled', { reason: blocked.reason })}</p>
          )}
          {anyEnabled && !outputVisible && !blocked && (
            <p className="qv-recorder-warning">{t('streamer.outputHidden')}</p>
          )}
          <CaptureRows
            capture={capture}
            disabled={locked}
            onCapture={(width, height, fps) => void setCapture(width, height, fps)}
            text={STREAMER_ROWS}
          />
        </section>
        <section className="qv-recorder-right">
          <header className="qv-recorder-list-header">
            <h3>{t('streamer.destinations')}</h3>
            <Button
              variant="ghost"
              size="sm"
              disabled={locked}
              onClick={() => edit([...list, destinationFromPreset('custom-rtmp')])}
            >
              {t('streamer.add')}
            </Button>
          </header>
          {list.length === 0 && <p className="qv-recorder-hint">{t('streamer.empty')}</p>}
          {list.map((destination) => {
            const preset = presetOf(destination.platform);
            const state = destinationState(broadcast.status, destination.id);
            const cardBlocked =
              destination.enabled && blocked !== null && blocked.kind === (destination.mode === 'ndi' ? 'ndi' : 'rtmp');
            const footer =
              state === 'live'
                ? t('streamer.card.live')
                : cardBlocked
                  ? t('streamer.card.blocked')
                  : `${t(destination.mode === 'ndi' ? 'streamer.card.ndi' : 'streamer.card.rtmp')}${t(preset.hintKey)}`;
            return (
              <article key={destination.id} className="qv-streamer-card" data-destination={destination.id}>
                <div className="qv-streamer-card-head">
                  <select
                    aria-label={t('streamer.platform')}
                    value={preset.platform}
                    disabled={locked}
                    onChange={(event) => change(destination.id, (d) => withPlatform(d, event.target.value))}
                  >
                    {STREAM_DESTINATION_PRESETS.map((option) => (
                      <option key={option.platform} value={option.platform}>
                        {presetName(option)}
                      </option>
                    ))}
                  </select>
                  <span className={`qv-streamer-pill qv-streamer-pill-${state}`} role="status">
                    {t(`streamer.pill.${state}`)}
                  </span>
                  <Button
                    variant="ghost"
                    size="sm"
                    icon="trash"
                    title={t('streamer.remove')}
                    aria-label={t('streamer.remove')}
                    disabled={locked}
                    onClick={() => edit(list.filter((d) => d.id !== destination.id))}
                  />
                </div>
                <input
                  type="text"
                  placeholder={t('streamer.labelPlaceholder')}
                  aria-label={t('streamer.labelPlaceholder')}
                  value={destination.label}
                  disabled={locked}
                  onChange={(event) => change(destination.id, (d) => ({ ...d, label: event.target.value }), true)}
                />
                {destination.mode === 'rtmp' && (
                  <>
                    <input
                      type="text"
                      className="qv-streamer-url"
                      spellCheck={false}
                      placeholder="rtmp://ingest.example.com/live"
                      aria-label={t('streamer.urlLabel')}
                      value={destination.url}
                      disabled={locked}
                      onChange={(event) => change(destination.id, (d) => ({ ...d, url: event.target.value }), true)}
                    />
                    <input
                      type="password"
                      autoComplete="off"
                      placeholder={t('streamer.keyPlaceholder')}
                      aria-label={t('streamer.keyPlaceholder')}
                      value={destination.stream_key ?? ''}
                      disabled={locked}
                      onChange={(event) =>
                        change(destination.id, (d) => ({ ...d, stream_key: event.target.value }), true)
                      }
                    />
                  </>
                )}
                {cardBlocked && blocked && <p className="qv-recorder-warning">{blocked.reason}</p>}
                {state === 'error' && (
                  <p className="qv-recorder-error" role="alert">
                    {broadcast.status.destinations.find((d) => d.id === destination.id)?.error}
                  </p>
                )}
                <label>
                  <input
                    type="checkbox"
                    checked={destination.enabled}
                    disabled={locked}
                    onChange={(event) => change(destination.id, (d) => ({ ...d, enabled: event.target.checked }))}
                  />{' '}
                  {t('streamer.master')}
                </label>
                <p className="qv-recorder-hint">{footer}</p>
              </article>
            );
          })}
          <div className="qv-streamer-presets">
            {STREAM_DESTINATION_PRESETS.map((preset) => (
              <Button
                key={preset.platform}
                variant="ghost"
                size="sm"
                disabled={locked}
                onClick={() => edit([...list, destinationFromPreset(preset.platform)])}
              >
                {presetName(preset)}
              </Button>
            ))}
          </div>
        </section>
      </div>
      <p className="qv-recorder-hint">{t('streamer.footer')}</p>
    </div>
  );
}
