// The operator's camera desk: a preview with its health figures, the actions that
// turn the selected camera into an item, and four tabs (sources, adjust, A/B
// presets, health), each its own component with its own hook.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { isPhoneCamera, streamConnected, type CameraError } from '../../lib/cameraModel';
import { Button } from '../../ui/components/Button';
import { StatusPill } from '../../ui/components/StatusPill';
import type { TranslationKey } from '../../ui/i18n/en';
import { useT } from '../../ui/i18n/LocaleProvider';
import { updateSettings } from '../../shell/liveActions';
import { AbTab, useAbSlots } from './AbTab';
import { AdjustTab } from './AdjustTab';
import { CameraView } from './CameraView';
import { dash, HealthTab, useCameraFigures } from './HealthTab';
import { saveCameraSnapshot, snapshotDataUrl } from './snapshot';
import { SourcesTab, useCameraSources } from './SourcesTab';
import { toast, useCameraDesk, type CameraPanelProps } from './useCameraDesk';
import './camera.css';

export type { CameraPanelProps };

type Tab = 'sources' | 'adjust' | 'ab' | 'health';
const TABS: Array<{ id: Tab; label: TranslationKey }> = [
  { id: 'sources', label: 'camera.tab.sources' },
  { id: 'adjust', label: 'camera.tab.adjust' },
  { id: 'ab', label: 'camera.tab.ab' },
  { id: 'health', label: 'camera.tab.health' },
];

const ERROR_TEXTS: Record<CameraError, { title: TranslationKey; text: TranslationKey }> = {
  permission: { title: 'camera.error.permission.title', text: 'camera.error.permission.text' },
  device: { title: 'camera.error.device.title', text: 'camera.error.device.text' },
  unknown: { title: 'camera.error.unknown.title', text: 'camera.error.unknown.text' },
};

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

export function CameraPanel(props: CameraPanelProps) {
  const { onStage, onAddToSchedule, compact = false } = props;
  const t = useT();
  const [tab, setTab] = useState<Tab>('sources');
  const [bannerHidden, setBannerHidden] = useState(false);
  const [videoElement, setVideoElement] = useState<HTMLVideoElement | null>(null);
  const { sources, refresh } = useCameraSources();
  const ab = useAbSlots(sources, tab === 'ab');
  const desk = useCameraDesk(props, ab.slotStreams, ab.transition);
  const figures = useCameraFigures(desk, videoElement);
  const { store, actions, selected, selectedIsPhone, selectedStream, selectedReady, preview, ready, onAir } = desk;
  const { name, itemFor, dataFor, desktopOrientation, defaults } = desk;
  const { stats, fps, width, height } = figures;

  useEffect(() => setBannerHidden(false), [selected, preview.error]);

  const goLive = () => {
    if (!selected) return;
    // Read again at the click: a track can end between the last render and now.
    const readyNow = selectedIsPhone ? ready(selected) : preview.error === null && streamConnected(preview.stream);
    if (!readyNow) {
      toast('Wait for the selected camera feed to connect before going live');
      return;
    }
    void props.onLive(itemFor(selected));
  };
  const setBackground = () => {
    if (!selected) return;
    void updateSettings({ ...store.settings, background: { type: 'Camera', value: dataFor(selected) } });
  };
  const clearBackground = () => {
    void updateSettings({ ...store.settings, background: { type: 'None' } });
  };
  const snapshotOrientation = useRef<string | null>(null);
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

  const backgroundIsCamera = store.settings.background?.type === 'Camera';
  const showBanner = !selectedIsPhone && !!selected && !!preview.error && !bannerHidden;
  const previewWidth = compact
    ? 'calc(1.7778 * clamp(150px, 18vh, 240px))'
    : 'calc(1.7778 * clamp(190px, 32vh, 430px))';
  const previewStyle: CSSProperties = { maxWidth: previewWidth };
  const kind = (id: string | null) =>
    !id ? '—' : isPhoneCamera(id) ? t('camera.kind.phone') : t('camera.kind.webcam');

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
          {tab === 'sources' ? <SourcesTab desk={desk} refresh={refresh} /> : null}
          {tab === 'adjust' ? <AdjustTab desk={desk} /> : null}
          {tab === 'ab' ? <AbTab desk={desk} ab={ab} sources={sources} /> : null}
          {tab === 'health' ? <HealthTab desk={desk} figures={figures} /> : null}
        </div>
      </div>
    </section>
  );
}
