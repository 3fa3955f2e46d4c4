// The operator's camera desk: sources, a preview with its health figures, the look and
// staging defaults, four A/B presets, and the actions that turn a camera into an item.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import type { DisplayItem } from '../../generated/contract';
import { CAMERA_EVENTS, CAMERA_KEYS, readStoredMap, writeStored } from '../../store/cameraSlice';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { Button } from '../../ui/components/Button';
import { Icon } from '../../ui/components/icons';
import { StatusPill } from '../../ui/components/StatusPill';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { updateSettings } from '../../shell/liveActions';
import {
  effectiveOrientation,
  isOrientation,
  isPhoneCamera,
  NEUTRAL_LOOK,
  orientationBase,
  profileOf,
  streamConnected,
  type CameraDefaults,
  type CameraError,
  type CameraFit,
  type CameraLook,
  type CameraOrientation,
} from '../../lib/cameraModel';
import { CameraView } from './CameraView';
import { useVideoFrameRate } from './frameRate';
import { useLocalCamera, useLocalCameraStreams } from './hooks';
import {
  adjustedSends,
  cameraData,
  cameraItem,
  cameraOf,
  cameraReady,
  displayName,
  fillSlots,
  healthGrade,
  PRESETS_KEY,
  readSlots,
  readTransition,
  SLOT_LETTERS,
  swapSlots,
  TRANSITION_KEY,
  type SlotTransition,
  type Slots,
} from './panelLogic';
import { saveCameraSnapshot, snapshotDataUrl } from './snapshot';
import './camera.css';

export interface CameraPanelProps {
  onStage: (item: DisplayItem) => unknown;
  onLive: (item: DisplayItem) => unknown;
  onAddToSchedule: (item: DisplayItem) => unknown;
  compact?: boolean;
}

type Tab = 'sources' | 'adjust' | 'ab' | 'health';
const TABS: Array<{ id: Tab; label: TranslationKey }> = [
  { id: 'sources', label: 'camera.tab.sources' },
  { id: 'adjust', label: 'camera.tab.adjust' },
  { id: 'ab', label: 'camera.tab.ab' },
  { id: 'health', label: 'camera.tab.health' },
];

const BACKDROPS = ['#000000', '#0f172a', '#475569', '#ffffff', '#00B140', '#0047AB', '#C41E3A', '#6B21A8'];
const FITS: Array<{ fit: CameraFit; label: TranslationKey }> = [
  { fit: 'cover', label: 'camera.fit.cover' },
  { fit: 'contain', label: 'camera.fit.contain' },
  { fit: 'fill', label: 'camera.fit.fill' },
  { fit: 'blur', label: 'camera.fit.blur' },
];
const PROFILES = [
  { id: 'low', label: 'camera.profile.low' },
  { id: 'balanced', label: 'camera.profile.balanced' },
  { id: 'quality', label: 'camera.profile.quality' },
] as const;
const SLIDERS: Array<{ key: keyof CameraLook; label: TranslationKey; min: number; max: number; step: number }> = [
  { key: 'brightness', label: 'camera.look.brightness', min: 0.5, max: 1.5, step: 0.05 },
  { key: 'contrast', label: 'camera.look.contrast', min: 0.5, max: 1.5, step: 0.05 },
  { key: 'saturation', label: 'camera.look.saturation', min: 0, max: 2, step: 0.05 },
  { key: 'zoom', label: 'camera.look.zoom', min: 1, max: 3, step: 0.05 },
  { key: 'panX', label: 'camera.look.panX', min: -50, max: 50, step: 1 },
  { key: 'panY', label: 'camera.look.panY', min: -50, max: 50, step: 1 },
];

const GRADE_TEXT: Record<ReturnType<typeof healthGrade>['label'], TranslationKey> = {
  'Waiting for feed': 'camera.health.waiting',
  Healthy: 'camera.health.healthy',
  Fair: 'camera.health.fair',
  Poor: 'camera.health.poor',
};

function lookText(key: keyof CameraLook, value: number): string {
  if (key === 'zoom') return `${value.toFixed(1)}×`;
  if (key === 'panX' || key === 'panY') return `${value}%`;
  return `${Math.round(value * 100)}%`;
}

const ERROR_TEXTS: Record<CameraError, { title: TranslationKey; text: TranslationKey }> = {
  permission: { title: 'camera.error.permission.title', text: 'camera.error.permission.text' },
  device: { title: 'camera.error.device.title', text: 'camera.error.device.text' },
  unknown: { title: 'camera.error.unknown.title', text: 'camera.error.unknown.text' },
};

const readStorage = (key: string): string | null => {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
};

const toast = (text: string) => consoleStore.getState().setToast(text);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function CameraGuidesOverlay({ testPattern }: { testPattern: boolean }) {
  const t = useT();
  return (
    <div className="camera-guides" aria-hidden="true">
      {testPattern ? (
        <div className="camera-bars">
          {['#e11d2e', '#35c98b', '#2f6fed', '#f7b500', '#00c2d1', '#c026d3', '#f5f5f7', '#0b1117'].map((color) => (
            <span key={color} style={{ background: color }} />
          ))}
        </div>
      ) : null}
      <div className="camera-guides-frame" />
      <div className="camera-guides-safe" />
      <div className="camera-guides-third camera-guides-v1" />
      <div className="camera-guides-third camera-guides-v2" />
      <div className="camera-guides-third camera-guides-h1" />
      <div className="camera-guides-third camera-guides-h2" />
      <div className="camera-guides-centre" />
      <span className="camera-guides-caption">
        {testPattern ? t('camera.guides.calibration') : `${t('camera.guides.program')} 16:9`}
      </span>
    </div>
  );
}

function slotOrientation(
  deviceId: string,
  orientations: Record<string, CameraOrientation>,
  listed?: CameraOrientation,
) {
  return orientations[deviceId] ?? listed ?? 'portrait';
}

function CameraSlotTile({ deviceId, stream: localStream }: { deviceId: string; stream?: MediaStream }) {
  const t = useT();
  const { phoneCameras, phoneCameraStates, cameraOrientations, cameraDefaults, cameraLook } = useConsoleShallow(
    (state) => ({
      phoneCameras: state.phoneCameras,
      phoneCameraStates: state.phoneCameraStates,
      cameraOrientations: state.cameraOrientations,
      cameraDefaults: state.cameraDefaults,
      cameraLook: state.cameraLook,
    }),
  );
  const phone = isPhoneCamera(deviceId);
  const local = useLocalCamera(phone ? null : deviceId, 'camera-slot');
  const listed = phoneCameras.find((camera) => camera.deviceId === deviceId);
  const stream = phone ? (listed?.stream ?? null) : (local.stream ?? localStream ?? null);
  const state = phoneCameraStates[deviceId];
  const connected = phone
    ? (state === 'connected' || (!state && !!stream)) && streamConnected(stream)
    : local.error === null && streamConnected(stream);
  const defaults = cameraDefaults[deviceId];
  let message: string | null = null;
  if (!connected) {
    if (phone) {
      message =
        state === 'failed' || state === 'disconnected' || (stream && !streamConnected(stream))
          ? t('camera.phoneDisconnected')
          : t('camera.connectingPhone');
    } else {
      message = local.error ? t('camera.unavailableRetry') : t('camera.opening');
    }
  }
  return (
    <div className="camera-slot-tile" style={{ background: defaults?.backdropColor ?? '#000' }}>
      <CameraView
        stream={stream}
        orientation={phone ? slotOrientation(deviceId, cameraOrientations, listed?.orientation) : null}
        mirrored={defaults?.mirrored ?? false}
        objectFit="cover"
        look={cameraLook[deviceId] ?? null}
      />
      {message ? <div className="camera-overlay-text">{message}</div> : null}
    </div>
  );
}

export function CameraPanel({ onStage, onLive, onAddToSchedule, compact = false }: CameraPanelProps) {
  const t = useT();
  const store = useConsoleShallow((state) => ({
    availableCameras: state.availableCameras,
    selectedCameraId: state.selectedCameraId,
    phoneCameras: state.phoneCameras,
    phoneCameraStates: state.phoneCameraStates,
    phoneCameraStats: state.phoneCameraStats,
    settings: state.settings,
    cameraOrientations: state.cameraOrientations,
    cameraNames: state.cameraNames,
    cameraDefaults: state.cameraDefaults,
    cameraLook: state.cameraLook,
    cameraQuality: state.cameraQuality,
    cameraGuides: state.cameraGuides,
    cameraTestPattern: state.cameraTestPattern,
    cameraTorch: state.cameraTorch,
    liveItem: state.liveItem,
    stagedItem: state.stagedItem,
  }));
  const actions = consoleStore.getState();
  const [tab, setTab] = useState<Tab>('sources');
  const [slots, setSlotsState] = useState<Slots>(() => readSlots(readStorage(PRESETS_KEY)));
  const [transition, setTransitionState] = useState<SlotTransition>(() => readTransition(readStorage(TRANSITION_KEY)));
  const [bannerHidden, setBannerHidden] = useState(false);
  const [videoElement, setVideoElement] = useState<HTMLVideoElement | null>(null);

  const setSlots = useCallback((next: Slots) => {
    setSlotsState(next);
    writeStored(PRESETS_KEY, next);
  }, []);
  const setTransition = (next: SlotTransition) => {
    setTransitionState(next);
    writeStored(TRANSITION_KEY, next);
  };

  const selected = store.selectedCameraId;
  const selectedIsPhone = isPhoneCamera(selected);
  const liveCamera = cameraOf(store.liveItem);
  const onAir = !!selected && selected === liveCamera;

  // ---- Streams ----
  const preview = useLocalCamera(selectedIsPhone ? null : selected, 'camera-tab-preview');
  const slotStreams = useLocalCameraStreams(tab === 'ab' ? slots : [], 'camera-tab-ab-readiness');
  const localStreams = useMemo(() => {
    const map = new Map(slotStreams);
    if (selected && !selectedIsPhone && preview.stream) map.set(selected, preview.stream);
    return map;
  }, [slotStreams, selected, selectedIsPhone, preview.stream]);
  const ready = useCallback(
    (id: string | null) => cameraReady(id, store.phoneCameras, store.phoneCameraStates, localStreams),
    [store.phoneCameras, store.phoneCameraStates, localStreams],
  );
  const selectedPhone = store.phoneCameras.find((camera) => camera.deviceId === selected);
  const selectedStream = selectedIsPhone ? (selectedPhone?.stream ?? null) : preview.stream;
  const selectedReady = selectedIsPhone ? ready(selected) : preview.connected;

  // ---- Lists ----
  const refresh = useCallback(() => {
    void consoleStore.getState().refreshCameras();
  }, []);
  useEffect(() => {
    refresh();
    const devices = navigator.mediaDevices;
    if (!devices?.addEventListener) return;
    devices.addEventListener('devicechange', refresh);
    return () => devices.removeEventListener('devicechange', refresh);
  }, [refresh]);

  // Phones announce their orientation: keep the reported map and tell this window's views.
  useEffect(() => {
    const reported = readStoredMap(CAMERA_KEYS.reportedOrientations);
    const changed: Array<[string, CameraOrientation]> = [];
    for (const phone of store.phoneCameras) {
      if (phone.orientation && reported[phone.deviceId] !== phone.orientation) {
        reported[phone.deviceId] = phone.orientation;
        changed.push([phone.deviceId, phone.orientation]);
      }
    }
    if (changed.length) {
      writeStored(CAMERA_KEYS.reportedOrientations, reported);
      for (const [deviceId, orientation] of changed) {
        window.dispatchEvent(new CustomEvent(CAMERA_EVENTS.orientation, { detail: { deviceId, orientation } }));
      }
    }
    const current = consoleStore.getState().selectedCameraId;
    if (isPhoneCamera(current) && !store.phoneCameras.some((phone) => phone.deviceId === current)) {
      consoleStore.getState().setSelectedCameraId(null);
    }
  }, [store.phoneCameras]);

  const sources = useMemo(
    () => [...store.availableCameras.map((c) => c.deviceId), ...store.phoneCameras.map((c) => c.deviceId)],
    [store.availableCameras, store.phoneCameras],
  );
  const sourcesKey = sources.join('\n');
  useEffect(() => {
    setSlotsState((current) => {
      const next = fillSlots(current, sourcesKey ? sourcesKey.split('\n') : []);
      if (next !== current) writeStored(PRESETS_KEY, next);
      return next;
    });
  }, [sourcesKey]);

  useEffect(() => setBannerHidden(false), [selected, preview.error]);

  const name = (id: string) => displayName(id, store.phoneCameras, store.cameraNames, store.availableCameras);
  const dataFor = (id: string, over?: Partial<CameraDefaults>) =>
    cameraData(id, { ...store.cameraDefaults[id], ...over }, transition);
  const itemFor = (id: string) => cameraItem(dataFor(id));

  // ---- Actions ----
  const goLive = () => {
    if (!selected) return;
    // Read again at the click: a track can end between the last render and now.
    const readyNow = selectedIsPhone ? ready(selected) : preview.error === null && streamConnected(preview.stream);
    if (!readyNow) {
      toast('Wait for the selected camera feed to connect before going live');
      return;
    }
    void onLive(itemFor(selected));
  };
  const adjust = (patch: Partial<CameraDefaults>) => {
    if (!selected) return;
    actions.setCameraDefaults(selected, patch);
    const { live, staged } = adjustedSends(selected, dataFor(selected, patch), store.liveItem, store.stagedItem);
    if (live) void onLive(live);
    if (staged) void onStage(staged);
  };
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
  const setBackground = () => {
    if (!selected) return;
    void updateSettings({ ...store.settings, background: { type: 'Camera', value: dataFor(selected) } });
  };
  const clearBackground = () => {
    void updateSettings({ ...store.settings, background: { type: 'None' } });
  };
  const snapshotOrientation = useRef<string | null>(null);
  const desktopOrientation =
    selected && selectedIsPhone
      ? effectiveOrientation(store.cameraOrientations[selected], selectedPhone?.orientation)
      : null;
  snapshotOrientation.current = desktopOrientation;
  const snapshot = async () => {
    const dataUrl = videoElement ? snapshotDataUrl(videoElement, snapshotOrientation.current) : null;
    if (!dataUrl) {
      toast('Wait for the camera feed to start before taking a snapshot');
      return;
    }
    try {
      const media = await saveCameraSnapshot(dataUrl);
      void onStage({ type: 'Media', data: media });
      toast(`Snapshot staged: ${media.name}`);
    } catch (error) {
      toast(`Snapshot failed: ${errorText(error)}`);
    }
  };

  // ---- Figures ----
  const meter = useVideoFrameRate(selectedIsPhone ? null : videoElement, selectedIsPhone ? null : selected);
  const stats = selected && selectedIsPhone ? store.phoneCameraStats[selected] : undefined;
  const fps = selectedIsPhone ? (stats?.fps ?? null) : meter.fps;
  const width = selectedIsPhone ? (stats?.width ?? null) : meter.width;
  const height = selectedIsPhone ? (stats?.height ?? null) : meter.height;
  const grade = healthGrade(fps, stats?.rttMs, stats?.jitterMs);
  const dash = (value: number | null | undefined, unit = '') =>
    value === null || value === undefined ? '—' : `${Math.round(value)}${unit}`;

  const defaults: Partial<CameraDefaults> = (selected && store.cameraDefaults[selected]) || {};
  const look = selected ? (store.cameraLook[selected] ?? NEUTRAL_LOOK) : NEUTRAL_LOOK;
  const base = orientationBase(desktopOrientation);
  const backgroundIsCamera = store.settings.background?.type === 'Camera';
  const showBanner = !selectedIsPhone && !!selected && !!preview.error && !bannerHidden;

  const previewWidth = compact
    ? 'calc(1.7778 * clamp(150px, 18vh, 240px))'
    : 'calc(1.7778 * clamp(190px, 32vh, 430px))';
  const previewStyle: CSSProperties = { maxWidth: previewWidth };

  const kind = (id: string | null) =>
    !id ? '—' : isPhoneCamera(id) ? t('camera.kind.phone') : t('camera.kind.webcam');

  const sourceRow = (id: string, phoneStream: boolean) => {
    const rowOnAir = id === liveCamera;
    const dot = rowOnAir ? 'is-live' : phoneStream ? 'is-success' : id === selected ? 'is-selected' : '';
    return (
      <li key={id}>
        <button
          type="button"
          className={`camera-source${id === selected ? ' is-selected' : ''}`}
          aria-pressed={id === selected}
          onClick={() => actions.setSelectedCameraId(id)}
        >
          <span className={`camera-dot ${dot}`} aria-hidden="true" />
          <Icon name={isPhoneCamera(id) ? 'phone' : 'record'} size={14} />
          <span className="camera-source-name">{name(id)}</span>
          {rowOnAir ? (
            <StatusPill tone="live" label={t('camera.onAir')} />
          ) : phoneStream ? (
            <StatusPill tone="success" label={t('camera.live')} />
          ) : null}
        </button>
      </li>
    );
  };

  return (
    <section className={`camera-panel${compact ? ' is-compact' : ''}`} aria-label={t('camera.panel')}>
      <div className="camera-panel-main" style={previewStyle}>
        <div className={`camera-preview${onAir ? ' is-on-air' : ''}`}>
          {selected ? (
            <>
              {!selectedIsPhone && defaults.backdropColor ? (
                <div className="camera-fill" style={{ background: defaults.backdropColor }} />
              ) : null}
              <CameraView
                stream={selectedStream}
                orientation={desktopOrientation}
                look={store.cameraLook[selected] ?? null}
                mirrored={defaults.mirrored ?? false}
                objectFit={defaults.objectFit ?? 'cover'}
                style={{ opacity: defaults.opacity ?? 1 }}
                videoRef={setVideoElement}
              />
              {selectedIsPhone && !selectedStream ? (
                <div className="camera-overlay-text">{t('camera.connectingPhone')}</div>
              ) : !selectedIsPhone && !preview.stream && !preview.error ? (
                <div className="camera-overlay-text">{t('camera.opening')}</div>
              ) : null}
              <div className="camera-preview-top">
                <StatusPill tone="neutral" label={kind(selected)} />
                <span className="camera-figures">
                  {selectedIsPhone ? `${dash(fps)} fps · RTT ${dash(stats?.rttMs, 'ms')}` : `${dash(fps)} fps`}
                  {width && height ? ` · ${width}×${height}` : ''}
                </span>
              </div>
              <div className="camera-preview-bottom">
                <span className="camera-preview-name">{name(selected)}</span>
                {onAir ? <StatusPill tone="live" pulsing label={t('camera.onProgram')} /> : null}
              </div>
              {store.cameraGuides || store.cameraTestPattern ? (
                <CameraGuidesOverlay testPattern={store.cameraTestPattern} />
              ) : null}
            </>
          ) : (
            <div className="camera-empty">
              <strong>{t('camera.noneSelected')}</strong>
              <span>{t('camera.pickSource')}</span>
            </div>
          )}
        </div>

        {showBanner && preview.error ? (
          <div className="camera-banner" role="alert">
            <div>
              <strong>{t(ERROR_TEXTS[preview.error].title)}</strong>
              <p>{t(ERROR_TEXTS[preview.error].text)}</p>
            </div>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setBannerHidden(true);
                refresh();
                preview.retry();
              }}
            >
              {t('camera.retry')}
            </Button>
          </div>
        ) : null}
      </div>

      <div className="camera-panel-side">
        <div className="camera-choice">
          <select
            aria-label={t('camera.selected')}
            value={selected ?? ''}
            onChange={(event) => actions.setSelectedCameraId(event.target.value || null)}
          >
            <option value="">{t('camera.noneSelected')}</option>
            {sources.map((id) => (
              <option key={id} value={id}>
                {name(id)}
              </option>
            ))}
          </select>
          <span className="camera-kind">{kind(selected)}</span>
        </div>

        <div className="camera-actions">
          <Button
            variant="live"
            size="sm"
            disabled={!selected || !selectedReady}
            title={
              !selectedReady ? t('camera.hint.waitFeed') : onAir ? t('camera.hint.resend') : t('camera.hint.goLive')
            }
            onClick={goLive}
          >
            {onAir ? t('camera.updateLive') : t('camera.goLive')}
          </Button>
          <Button
            variant="stage-outline"
            size="sm"
            disabled={!selected}
            title={t('camera.hint.stage')}
            onClick={() => selected && void onStage(itemFor(selected))}
          >
            {t('camera.stage')}
          </Button>
          <Button variant="ghost" size="sm" disabled={!selected} title={t('camera.hint.snapshot')} onClick={snapshot}>
            {t('camera.snapshot')}
          </Button>
          <Button
            variant="ghost"
            size="sm"
            disabled={!selected}
            title={t('camera.hint.addToPlan')}
            onClick={() => selected && void onAddToSchedule(itemFor(selected))}
          >
            {t('camera.addToPlan')}
          </Button>
          <Button variant="ghost" size="sm" disabled={!selected} title={t('camera.hint.setBg')} onClick={setBackground}>
            {t('camera.setBg')}
          </Button>
          <Button
            variant="ghost"
            size="sm"
            disabled={!backgroundIsCamera}
            title={t('camera.hint.clearBg')}
            onClick={clearBackground}
          >
            {t('camera.clearBg')}
          </Button>
        </div>

        <div className="camera-tabs" role="tablist" aria-label={t('camera.panel')}>
          {TABS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              className={`camera-tab${tab === entry.id ? ' is-active' : ''}`}
              onClick={() => setTab(entry.id)}
            >
              {t(entry.label)}
            </button>
          ))}
        </div>

        <div className="camera-card" role="tabpanel">
          {tab === 'sources' ? (
            <div className="camera-sources">
              <div className="camera-section-head">
                <h3>
                  {t('camera.localCameras')} <span className="camera-count">{store.availableCameras.length}</span>
                </h3>
                <Button variant="ghost" size="xs" aria-label={t('camera.refreshCameras')} onClick={refresh}>
                  {t('camera.refresh')}
                </Button>
              </div>
              {store.availableCameras.length ? (
                <ul className="camera-source-list">
                  {store.availableCameras.map((c) => sourceRow(c.deviceId, false))}
                </ul>
              ) : (
                <p className="camera-note">
                  {t('camera.noWebcams')}{' '}
                  <button type="button" className="camera-link" onClick={refresh}>
                    {t('camera.refresh')}
                  </button>
                </p>
              )}
              <div className="camera-section-head">
                <h3>
                  {t('camera.phoneCameras')} <span className="camera-count">{store.phoneCameras.length}</span>
                </h3>
              </div>
              {store.phoneCameras.length ? (
                <ul className="camera-source-list">
                  {store.phoneCameras.map((c) => sourceRow(c.deviceId, !!c.stream))}
                </ul>
              ) : (
                <p className="camera-note">{t('camera.noPhones')}</p>
              )}
            </div>
          ) : null}

          {tab === 'adjust' ? (
            selected ? (
              <div className="camera-adjust">
                <details>
                  <summary>{t('camera.framing')}</summary>
                  {selectedIsPhone ? (
                    <div className="camera-row">
                      <span>{t('camera.desktopOrientation')}</span>
                      {(['portrait', 'landscape'] as const).map((choice) => (
                        <Button
                          key={choice}
                          size="xs"
                          variant={base === choice ? 'primary' : 'ghost'}
                          aria-pressed={base === choice}
                          onClick={() => {
                            const reported = selectedPhone?.orientation;
                            actions.setCameraOrientation(
                              selected,
                              reported && orientationBase(reported) === choice ? reported : choice,
                            );
                          }}
                        >
                          {t(choice === 'portrait' ? 'camera.portrait' : 'camera.landscape')}
                        </Button>
                      ))}
                      {base === 'landscape' ? (
                        <Button
                          size="xs"
                          variant="ghost"
                          title={t('camera.hint.reverseLandscape')}
                          onClick={() =>
                            actions.setCameraOrientation(
                              selected,
                              desktopOrientation?.endsWith('-180') ? 'landscape' : 'landscape-180',
                            )
                          }
                        >
                          {t('camera.reverseLandscape')}
                        </Button>
                      ) : null}
                      <p className="camera-note">{t('camera.desktopOnlyNote')}</p>
                    </div>
                  ) : null}
                  <div className="camera-row" title={t('camera.hint.mirror')}>
                    <span>{t('camera.mirror')}</span>
                    <Button
                      size="xs"
                      variant={defaults.mirrored ? 'primary' : 'ghost'}
                      aria-pressed={!!defaults.mirrored}
                      onClick={() => adjust({ mirrored: !defaults.mirrored })}
                    >
                      {defaults.mirrored ? t('camera.on') : t('camera.off')}
                    </Button>
                  </div>
                  <div className="camera-row" title={t('camera.hint.fit')}>
                    <span>{t('camera.fit')}</span>
                    {FITS.map((entry) => (
                      <Button
                        key={entry.fit}
                        size="xs"
                        variant={(defaults.objectFit ?? 'cover') === entry.fit ? 'primary' : 'ghost'}
                        aria-pressed={(defaults.objectFit ?? 'cover') === entry.fit}
                        onClick={() => adjust({ objectFit: entry.fit })}
                      >
                        {t(entry.label)}
                      </Button>
                    ))}
                  </div>
                  <label className="camera-row" title={t('camera.hint.opacity')}>
                    <span>{t('camera.opacity')}</span>
                    <input
                      type="range"
                      min={0}
                      max={1}
                      step={0.05}
                      value={defaults.opacity ?? 1}
                      onChange={(event) => adjust({ opacity: Number(event.target.value) })}
                    />
                    <span className="camera-value">{Math.round((defaults.opacity ?? 1) * 100)}%</span>
                  </label>
                  <div className="camera-row" title={t('camera.hint.rotation')}>
                    <span>{t('camera.rotation')}</span>
                    <Button
                      size="xs"
                      variant={look.rotation === 180 ? 'primary' : 'ghost'}
                      aria-pressed={look.rotation === 180}
                      onClick={() => actions.setCameraLook(selected, { rotation: look.rotation === 180 ? 0 : 180 })}
                    >
                      {look.rotation === 180 ? t('camera.rotationOn') : t('camera.rotationOff')}
                    </Button>
                  </div>
                  <div className="camera-row">
                    <span>{t('camera.backdrop')}</span>
                    {BACKDROPS.map((color) => (
                      <button
                        key={color}
                        type="button"
                        className={`camera-swatch${defaults.backdropColor === color ? ' is-selected' : ''}`}
                        style={{ background: color }}
                        aria-label={color}
                        aria-pressed={defaults.backdropColor === color}
                        onClick={() => adjust({ backdropColor: color })}
                      />
                    ))}
                    <input
                      type="color"
                      aria-label={t('camera.customBackdrop')}
                      value={defaults.backdropColor ?? '#000000'}
                      onChange={(event) => adjust({ backdropColor: event.target.value })}
                    />
                    <Button size="xs" variant="ghost" onClick={() => adjust({ backdropColor: undefined })}>
                      {t('camera.none')}
                    </Button>
                  </div>
                </details>
                <details>
                  <summary>{t('camera.imageCrop')}</summary>
                  {SLIDERS.map((slider) => (
                    <label key={slider.key} className="camera-row">
                      <span>{t(slider.label)}</span>
                      <input
                        type="range"
                        min={slider.min}
                        max={slider.max}
                        step={slider.step}
                        value={look[slider.key]}
                        onChange={(event) =>
                          actions.setCameraLook(selected, { [slider.key]: Number(event.target.value) })
                        }
                      />
                      <span className="camera-value">{lookText(slider.key, look[slider.key])}</span>
                    </label>
                  ))}
                </details>
                <details>
                  <summary>{t('camera.captureTools')}</summary>
                  <div className="camera-row">
                    <span>
                      {t('camera.captureProfile')}{' '}
                      {selectedIsPhone ? t('camera.profilePhone') : t('camera.profileLocal')}
                    </span>
                    {PROFILES.map((profile) => {
                      const current = profileOf(store.cameraQuality[selected]) === profile.id;
                      return (
                        <Button
                          key={profile.id}
                          size="xs"
                          variant={current ? 'primary' : 'ghost'}
                          aria-pressed={current}
                          onClick={() => actions.setCameraQuality(selected, profile.id)}
                        >
                          {t(profile.label)}
                        </Button>
                      );
                    })}
                  </div>
                  <div className="camera-row">
                    <span>{t('camera.calibration')}</span>
                    <Button
                      size="xs"
                      variant={store.cameraGuides ? 'primary' : 'ghost'}
                      aria-pressed={store.cameraGuides}
                      onClick={() => actions.setCameraGuides(!store.cameraGuides)}
                    >
                      {t('camera.guides')}
                    </Button>
                    <Button
                      size="xs"
                      variant={store.cameraTestPattern ? 'primary' : 'ghost'}
                      aria-pressed={store.cameraTestPattern}
                      onClick={() => actions.setCameraTestPattern(!store.cameraTestPattern)}
                    >
                      {t('camera.testPattern')}
                    </Button>
                    <p className="camera-note">{t('camera.guidesNote')}</p>
                  </div>
                  {selectedIsPhone ? (
                    <div className="camera-row">
                      <Button
                        size="xs"
                        variant={store.cameraTorch[selected] ? 'primary' : 'ghost'}
                        aria-pressed={!!store.cameraTorch[selected]}
                        title={t('camera.hint.torch')}
                        onClick={() => actions.setCameraTorch(selected, !store.cameraTorch[selected])}
                      >
                        {store.cameraTorch[selected] ? t('camera.torchOn') : t('camera.torchOff')}
                      </Button>
                    </div>
                  ) : null}
                </details>
              </div>
            ) : (
              <p className="camera-note">{t('camera.adjustEmpty')}</p>
            )
          ) : null}

          {tab === 'ab' ? (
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
          ) : null}

          {tab === 'health' ? (
            selected ? (
              <div className="camera-health">
                <div className="camera-health-head">
                  <strong>{name(selected)}</strong>
                  <span>{selectedIsPhone ? t('camera.kind.phoneWebrtc') : t('camera.kind.localWebcam')}</span>
                  <StatusPill tone={grade.tone} pulsing={grade.tone === 'live'} label={t(GRADE_TEXT[grade.label])} />
                </div>
                {selectedIsPhone ? (
                  <p className="camera-note">
                    {t('camera.reportedOrientation')}
                    {isOrientation(selectedPhone?.orientation) ? selectedPhone?.orientation : t('camera.notReported')}
                    {` · ${t('camera.desktop')}: ${desktopOrientation ?? '—'}`}
                  </p>
                ) : null}
                <dl className="camera-figure-list">
                  <dt>FPS</dt>
                  <dd>{dash(fps)}</dd>
                  <dt>{t('camera.resolution')}</dt>
                  <dd>{width && height ? `${width}×${height}` : '—'}</dd>
                  <dt>RTT</dt>
                  <dd>{dash(stats?.rttMs, ' ms')}</dd>
                  <dt>Jitter</dt>
                  <dd>{dash(stats?.jitterMs, ' ms')}</dd>
                  <dt>Bitrate</dt>
                  <dd>{dash(stats?.bitrateKbps, ' kbps')}</dd>
                  <dt>{t('camera.packetsLost')}</dt>
                  <dd>{dash(stats?.packetsLost)}</dd>
                </dl>
              </div>
            ) : (
              <p className="camera-note">{t('camera.healthEmpty')}</p>
            )
          ) : null}
        </div>
      </div>
    </section>
  );
}
