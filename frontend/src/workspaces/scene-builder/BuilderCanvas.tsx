// The builder's canvas: the largest 16:9 picture that fits its area, drawn by the
// audience renderer, with a hit box over each zone that selects it, moves it with
// the pointer or the arrow keys, and resizes it by eight handles or Shift + arrows.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import type { SceneZone } from '../../generated/contract';
import { sceneComposition } from '../../shell/sceneActions';
import type { Scene } from '../../store/backend';
import { useConsoleStore } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import { composeOutputFrame } from '../../views/audience/frame';
import { OutputFrameView, type FrameRuntime } from '../../views/audience/OutputFrameView';
import {
  dragRect,
  fitCanvas,
  followType,
  KEY_STEP,
  KEY_STEP_LARGE,
  keyRect,
  RESIZE_HANDLES,
  rectOf,
  zonesOf,
  type Handle,
  type Rect,
} from './builderLogic';
import { useZoneCameraStreams } from './cameraStreams';
import { sourceKey, useContentLabel } from './labels';

function useCanvasSize() {
  const area = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const measure = () => {
      const { width, height } = element.getBoundingClientRect();
      // A collapsed area (while the layout settles) keeps the last good size.
      if (width < 40 || height < 40) return;
      setSize(fitCanvas(width, height));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { area, size };
}

interface Drag {
  id: string;
  handle: Handle;
  start: Rect;
  px: number;
  py: number;
}

export interface BuilderCanvasProps {
  scene: Scene;
  selectedId: string | null;
  onSelect(id: string | null): void;
  onZoneRect(id: string, rect: Rect): void;
}

export function BuilderCanvas({ scene, selectedId, onSelect, onZoneRect }: BuilderCanvasProps) {
  const t = useT();
  const label = useContentLabel();
  const { area, size } = useCanvasSize();
  const canvas = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const appDataDir = useConsoleStore((state) => state.appDataDir);
  const zones = zonesOf(scene);
  const cameraStreams = useZoneCameraStreams(zones);
  const reference = scene.settings.reference_output_height || 1080;
  const frame = useMemo(
    () =>
      composeOutputFrame({
        live: sceneComposition(scene),
        staged: null,
        // The canvas shows the zones on the theme's own fill, never blanked, without
        // transitions between edits and without the output's logos.
        settings: {
          ...scene.settings,
          background: { type: 'None' },
          is_blanked: false,
          slide_transition: 'none',
          show_background_logo: false,
        },
        lowerThird: null,
        props: [],
        config: { overlays: { props: false, lower_third: false, logo: false } },
        scenes: [],
      }),
    [scene],
  );
  const runtime: FrameRuntime = {
    windowScale: size ? size.height / reference : 0.25,
    appDataDir,
    monitorTest: false,
    cameraStreams,
  };

  const startDrag = (event: PointerEvent, zone: SceneZone, handle: Handle) => {
    event.stopPropagation();
    onSelect(zone.id);
    if (event.button !== 0 || !canvas.current) return;
    canvas.current.setPointerCapture?.(event.pointerId);
    drag.current = { id: zone.id, handle, start: rectOf(zone), px: event.clientX, py: event.clientY };
  };
  const moveDrag = (event: PointerEvent) => {
    const current = drag.current;
    const box = canvas.current?.getBoundingClientRect();
    if (!current || !box || box.width === 0 || box.height === 0) return;
    const dx = (event.clientX - current.px) / box.width;
    const dy = (event.clientY - current.py) / box.height;
    onZoneRect(current.id, dragRect(current.start, current.handle, dx, dy));
  };
  const endDrag = () => {
    drag.current = null;
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const zone = zones.find((known) => known.id === selectedId);
    if (!zone) return;
    const step = event.ctrlKey || event.metaKey ? KEY_STEP_LARGE : KEY_STEP;
    const next = keyRect(rectOf(zone), event.key, event.shiftKey, step);
    if (!next) return;
    event.preventDefault();
    onZoneRect(zone.id, next);
  };

  const width = Math.round((reference * 16) / 9);
  return (
    <section className="sb-stage" aria-labelledby="sb-preview-title">
      <header className="sb-stage-head">
        <h3 id="sb-preview-title" className="sb-heading">
          {t('sb.preview')}
        </h3>
        <span className="sb-stage-meta">
          {t(zones.length === 1 ? 'sb.zoneOne' : 'sb.zoneMany', { n: zones.length })}
        </span>
        <span className="sb-stage-meta">{t('sb.reference', { w: width, h: reference })}</span>
      </header>
      <div ref={area} className="sb-stage-area">
        {size && (
          <div
            ref={canvas}
            className="sb-canvas"
            data-testid="scene-canvas"
            role="group"
            aria-label={t('sb.canvasLabel')}
            style={{ width: size.width, height: size.height }}
            onPointerDown={() => onSelect(null)}
            onPointerMove={moveDrag}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
            onPointerLeave={endDrag}
            onLostPointerCapture={endDrag}
            onKeyDown={onKeyDown}
          >
            <OutputFrameView frame={frame} runtime={runtime} mode="preview" silent />
            {zones.map((zone) => {
              const place = rectOf(zone);
              const selected = zone.id === selectedId;
              const follows = followType(zone);
              const content = label(zone.item);
              return (
                <div
                  key={zone.id}
                  className={`sb-hit${selected ? ' is-selected' : ''}`}
                  data-zone-id={zone.id}
                  role="button"
                  tabIndex={0}
                  aria-pressed={selected}
                  aria-label={zone.label || content}
                  style={{
                    left: `${place.x * 100}%`,
                    top: `${place.y * 100}%`,
                    width: `${place.w * 100}%`,
                    height: `${place.h * 100}%`,
                    zIndex: zone.z + 100,
                  }}
                  onFocus={() => onSelect(zone.id)}
                  onPointerDown={(event) => startDrag(event, zone, 'move')}
                >
                  {!selected && <span className="sb-hit-tag">{zone.label || content}</span>}
                  {selected && (
                    <>
                      <span className="sb-hit-label">{content}</span>
                      {follows && <span className="sb-hit-follow">{t(sourceKey(follows))}</span>}
                      {RESIZE_HANDLES.map((handle) => (
                        <span
                          key={handle}
                          className={`sb-handle sb-handle-${handle}`}
                          data-handle={handle}
                          aria-hidden="true"
                          onPointerDown={(event) => startDrag(event, zone, handle)}
                        />
                      ))}
                    </>
                  )}
                </div>
              );
            })}
            {zones.length === 0 && <p className="sb-canvas-empty">{t('sb.emptyCanvas')}</p>}
          </div>
        )}
      </div>
    </section>
  );
}
