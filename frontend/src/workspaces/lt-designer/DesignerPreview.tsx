// The designer's preview: the active template drawn at the reference canvas on the
// chosen backdrop, with the sample content of the chosen kind.
import type { LowerThirdData } from '../../generated/contract';
import type { LtTemplate } from '../../store/backend';

export type Backdrop = 'dark' | 'green' | 'checkered';

// FIXME(lowerthird): the shared LowerThirdPreview replaces this stand-in once it is merged.
export function DesignerPreview({
  data,
  template,
  height,
  backdrop,
}: {
  data: LowerThirdData;
  template: LtTemplate;
  height: number;
  backdrop: Backdrop;
}) {
  return (
    <div className={`qv-ltd-canvas is-${backdrop}`} data-testid="lt-preview" data-height={height}>
      <div className="qv-ltd-canvas-stand-in">
        <strong>{String(template.name ?? '')}</strong>
        <span>{JSON.stringify(data.data)}</span>
      </div>
    </div>
  );
}
