// The program as the audience sees it: the audience renderer's frame, composed from the
// console's store, drawn in preview mode and silent at the scale of its container.
import { useMemo, useRef } from 'react';
import { useConsoleShallow } from '../../store/consoleStore';
import { composeOutputFrame } from '../../views/audience/frame';
import { OutputFrameView, type FrameRuntime } from '../../views/audience/OutputFrameView';
import { useBoxScale } from './PreviewCard';

export function ProgramSurfacePreview({ className = 'psp-root' }: { className?: string }) {
  const { liveItem, stagedItem, settings, currentLowerThird, propItems, appDataDir } = useConsoleShallow((state) => ({
    liveItem: state.liveItem,
    stagedItem: state.stagedItem,
    settings: state.settings,
    currentLowerThird: state.currentLowerThird,
    propItems: state.propItems,
    appDataDir: state.appDataDir,
  }));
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
  // FIXME: the live item's cameras (local ones held for "program-surface-preview", phone
  // streams merged over them) plug in here once the camera registry is in the tree.
  const runtime: FrameRuntime = useMemo(
    () => ({ windowScale: scale, appDataDir, monitorTest: false }),
    [scale, appDataDir],
  );
  return (
    <div ref={box} className={className} data-testid="program-surface">
      <OutputFrameView frame={frame} runtime={runtime} mode="preview" silent />
    </div>
  );
}
