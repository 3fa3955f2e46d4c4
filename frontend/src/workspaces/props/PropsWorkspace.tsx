// The props workspace shows the dock's props panel, storing changes through the props actions.
import { PropsPanel } from '../../live/dock/PropsPanel';
import '../../live/dock/dock.css';
import { updateProps } from '../../shell/propActions';

export default function PropsWorkspace() {
  return (
    <div className="qv-props-workspace" data-workspace="props">
      <PropsPanel onUpdateProps={updateProps} />
    </div>
  );
}
