// A lower third over a panel: drawn in the largest 16:9 box that fits the panel,
// centred, at that box's height over the reference output height. Nothing is
// drawn while the panel has no size.
import { useRef } from 'react';
import type { LowerThird } from '../../store/backend';
import { AudienceLowerThird } from './AudienceLowerThird';
import { useAreaSize } from './useAreaSize';

/** The largest 16:9 box inside a width × height area. */
export function fitSixteenNine(width: number, height: number): { width: number; height: number } {
  if (width <= 0 || height <= 0) return { width: 0, height: 0 };
  return width / height > 16 / 9 ? { width: (height * 16) / 9, height } : { width, height: (width * 9) / 16 };
}

export function FittedLowerThird({
  lowerThird,
  referenceHeight,
  appDataDir = null,
}: {
  lowerThird: LowerThird | null;
  referenceHeight: number;
  appDataDir?: string | null;
}) {
  const area = useRef<HTMLDivElement>(null);
  const size = useAreaSize(area) ?? { width: 0, height: 0 };
  const box = fitSixteenNine(size.width, size.height);
  return (
    <div ref={area} style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }} data-testid="stage-lower-third">
      {box.height > 0 ? (
        <div
          style={{
            position: 'absolute',
            left: (size.width - box.width) / 2,
            top: (size.height - box.height) / 2,
            width: box.width,
            height: box.height,
            overflow: 'hidden',
          }}
        >
          <AudienceLowerThird
            lowerThird={lowerThird}
            scale={box.height / Math.max(1, referenceHeight)}
            appDataDir={appDataDir}
          />
        </div>
      ) : null}
    </div>
  );
}
