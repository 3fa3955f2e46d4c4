// A read-only preview of one slide scaled into any box: the largest 16:9 stage
// that fits, over a dark fill, ignoring the pointer and hidden from assistive
// technology. Nothing is drawn while the box has no size. Pictures are drawn from small
// copies, so a long list of thumbnails does not hold every full picture.
import type { CSSProperties } from 'react';
import type { JsonValue } from '../../generated/contract';
import { useConsoleStore } from '../../store/consoleStore';
import { fit16x9, SlideView, type SlideViewProps } from './SlideView';

export interface SlidePreviewProps {
  slide: SlideViewProps['slide'];
  appDataDir?: string | null;
  theme?: JsonValue | null;
  className?: string;
  width: number;
  height: number;
}

const OUTER: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: '#0f0f1f',
  overflow: 'hidden',
  pointerEvents: 'none',
};

export function SlidePreview({ slide, appDataDir = null, theme = null, className, width, height }: SlidePreviewProps) {
  const referenceHeight = useConsoleStore((state) => state.settings.reference_output_height ?? 1080);
  const stage = fit16x9(width, height, referenceHeight);
  return (
    <div className={className} style={{ ...OUTER, width, height }} aria-hidden="true" data-testid="slide-preview">
      {stage.width > 0 && stage.height > 0 ? (
        <div style={{ position: 'relative', width: stage.width, height: stage.height, flex: 'none' }}>
          <SlideView
            slide={slide}
            scale={stage.scale}
            appDataDir={appDataDir}
            theme={theme}
            thumbnailWidth={stage.width}
          />
        </div>
      ) : null}
    </div>
  );
}
