// A lower third at reference size in a 16:9 canvas, scaled down to fit its box,
// so the template's pixels are the audience picture's reference pixels.
import { useRef, type CSSProperties } from 'react';
import { LowerThirdView } from './LowerThirdView';
import { useAreaSize } from './useAreaSize';
import './lowerThird.css';

export type PreviewBackdrop = 'dark' | 'green' | 'checkered' | 'transparent';

export interface LowerThirdPreviewProps {
  data: unknown;
  template: unknown;
  referenceHeight?: number;
  backdrop?: PreviewBackdrop;
  className?: string;
  appDataDir?: string | null;
}

const BACKDROPS: Record<PreviewBackdrop, CSSProperties> = {
  dark: { background: '#141b24' },
  green: { background: '#00b140' },
  checkered: {
    backgroundColor: '#1e1e1e',
    backgroundImage:
      'linear-gradient(45deg, #333 25%, transparent 25%, transparent 75%, #333 75%), linear-gradient(45deg, #333 25%, transparent 25%, transparent 75%, #333 75%)',
    backgroundSize: '40px 40px',
    backgroundPosition: '0 0, 20px 20px',
  },
  transparent: {},
};

/** The canvas width of a reference height: 16:9, at least one pixel. */
export function canvasWidth(height: number): number {
  return Math.max(1, Math.round((height * 16) / 9));
}

/** The scale that fits a W × H canvas into a box. */
export function fitScale(box: { width: number; height: number }, width: number, height: number): number {
  return Math.min(box.width / width, box.height / height);
}

export function LowerThirdPreview({
  data,
  template,
  referenceHeight = 1080,
  backdrop = 'dark',
  className,
  appDataDir = null,
}: LowerThirdPreviewProps) {
  const box = useRef<HTMLDivElement>(null);
  const size = useAreaSize(box);
  const height = Math.max(1, referenceHeight);
  const width = canvasWidth(height);
  const scale = size && size.width > 0 && size.height > 0 ? fitScale(size, width, height) : null;
  return (
    <div
      ref={box}
      className={['lt-preview', className].filter(Boolean).join(' ')}
      data-testid="lt-preview"
      style={BACKDROPS[backdrop] ?? BACKDROPS.dark}
    >
      {scale !== null ? (
        <>
          <div
            className="lt-preview-canvas"
            style={{
              width,
              height,
              left: '50%',
              top: '50%',
              transform: `translate(-50%, -50%) scale(${scale})`,
            }}
          >
            <LowerThirdView data={data} template={template} scale={1} appDataDir={appDataDir} />
          </div>
          <span className="lt-preview-scale">{Math.round(scale * 100)}%</span>
        </>
      ) : null}
    </div>
  );
}
