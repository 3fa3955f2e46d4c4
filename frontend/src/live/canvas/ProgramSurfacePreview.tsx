// The program as the audience sees it: the audience renderer's frame, composed from the
// console's store, drawn in preview mode and silent at the scale of its container.
import { useMemo, useRef } from 'react';
import type { DisplayItem } from '../../store/backend';
import { useLocalCameraStreams } from '../camera/hooks';
import { useConsoleShallow } from '../../store/consoleStore';
import { composeOutputFrame } from '../../views/audience/frame';
import { OutputFrameView, type FrameRuntime } from '../../views/audience/OutputFrameView';
import { useBoxScale } from './PreviewCard';

/** The cameras the audience window would open for this frame: the background camera
 *  chosen for the item, a camera item's own, and the cameras of a scene's zones. */
export function frameCameraIds(item: DisplayItem | null, backgroundCamera: unknown): string[] {
  const ids: string[] = [];
  const background = backgroundCamera as { deviceId?: unknown } | null;
  if (typeof background?.deviceId === 'string' && background.deviceId) ids.push(background.deviceId);
  if (item?.type === 'Camera') ids.push(item.data.deviceId);
  if (item?.type === 'SceneComposition') {
    for (const zone of item.data.zones) if (zone.item?.type === 'Camera') ids.push(zone.item.data.deviceId);
  }
  return ids;
}

export function ProgramSurfacePreview({ className = 'psp-root' }: { className?: string }) {
  const { liveItem, stagedItem, settings, currentLowerThird, propItems, appDataDir, phoneCameras } = useConsoleShallow(
    (state) => ({
      liveItem: state.liveItem,
      stagedItem: state.stagedItem,
      settings: state.settings,
      currentLowerThird: state.currentLowerThird,
      propItems: state.propItems,
      appDataDir: state.appDataDir,
      phoneCameras: state.phoneCameras,
    }),
  );
  // No output config: the live source, every overlay, the global settings.
  const frame = useMemo(
    () =>
      composeOutputFrame({
        live: liveItem,
        staged: stagedItem,
        settings,
        lowerThird: currentLowerThird,
        props: propItems,
        config: null,
        scenes: [],
      }),
    [liveItem, stagedItem, settings, currentLowerThird, propItems],
  );
  const box = useRef<HTMLDivElement>(null);
  const scale = useBoxScale(box, frame.referenceOutputHeight);
  const local = useLocalCameraStreams(frameCameraIds(frame.item, frame.backgrounds.camera), 'program-surface-preview');
  const cameraStreams = useMemo(() => {
    const streams = new Map(local);
    for (const phone of phoneCameras) if (phone.stream) streams.set(phone.deviceId, phone.stream);
    return streams;
  }, [local, phoneCameras]);
  // The monitor draws its pictures from copies its width, never the full pictures.
  const thumbnailWidth = (scale * frame.referenceOutputHeight * 16) / 9;
  const runtime: FrameRuntime = useMemo(
    () => ({ windowScale: scale, appDataDir, monitorTest: false, cameraStreams, thumbnailWidth }),
    [scale, appDataDir, cameraStreams, thumbnailWidth],
  );
  return (
    <div ref={box} className={className} data-testid="program-surface">
      <OutputFrameView frame={frame} runtime={runtime} mode="preview" silent />
    </div>
  );
}
