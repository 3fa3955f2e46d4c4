// The lower-third layer of an audience picture. A lyric lower third is keyed by
// its content, so each new line enters while the previous one leaves at the same
// time; any other kind keeps one key and changes in place.
import { AnimatePresence } from 'motion/react';
import type { LowerThird } from '../../store/backend';
import { LowerThirdView } from './LowerThirdView';

/** The layer key of a lower third's content. */
export function lowerThirdKey(data: unknown): string {
  const kind = data !== null && typeof data === 'object' ? (data as Record<string, unknown>).kind : undefined;
  return kind === 'Lyrics' ? `lt-${JSON.stringify(data)}` : 'lt-static';
}

export interface AudienceLowerThirdProps {
  lowerThird: LowerThird | null;
  scale: number;
  appDataDir?: string | null;
  onCycleComplete?: () => void;
}

export function AudienceLowerThird({ lowerThird, scale, appDataDir, onCycleComplete }: AudienceLowerThirdProps) {
  return (
    <AnimatePresence>
      {lowerThird ? (
        <LowerThirdView
          key={lowerThirdKey(lowerThird.data)}
          data={lowerThird.data}
          template={lowerThird.template}
          scale={scale}
          appDataDir={appDataDir}
          onCycleComplete={onCycleComplete}
        />
      ) : null}
    </AnimatePresence>
  );
}
