// The designer's preview: the active template as held, drawn by the shared
// lower-third preview box at the reference canvas on the chosen backdrop.
import type { LowerThirdData } from '../../generated/contract';
import { LowerThirdPreview } from '../../live/lowerThird/LowerThirdPreview';
import type { LtTemplate } from '../../store/backend';

export type Backdrop = 'dark' | 'green' | 'checkered';

export function DesignerPreview({
  data,
  template,
  height,
  backdrop,
  appDataDir,
}: {
  data: LowerThirdData;
  template: LtTemplate;
  height: number;
  backdrop: Backdrop;
  appDataDir: string | null;
}) {
  return (
    <LowerThirdPreview
      className="qv-ltd-canvas"
      data={data}
      template={template}
      referenceHeight={height}
      backdrop={backdrop}
      appDataDir={appDataDir}
    />
  );
}
