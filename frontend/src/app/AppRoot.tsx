// The root of every window: picks the view by the window's label.
import { viewForLabel } from '../lib/windowLabel';
import { AudienceWindow } from '../views/AudienceWindow';
import { ConsoleWindow } from '../views/ConsoleWindow';
import { PlaceholderView } from '../views/PlaceholderView';
import { StageView } from '../views/StageView';
import { StartupView } from '../views/StartupView';
import { ErrorBoundary } from './ErrorBoundary';

export function AppRoot({ label }: { label: string | null }) {
  switch (viewForLabel(label)) {
    case 'audience':
      return (
        <ErrorBoundary label={label ?? 'output'}>
          <AudienceWindow label={label ?? 'output'} />
        </ErrorBoundary>
      );
    case 'stage':
      return (
        <ErrorBoundary label="stage">
          <StageView />
        </ErrorBoundary>
      );
    case 'placeholder':
      return <PlaceholderView label={label === 'studio' ? 'studio' : 'design'} />;
    case 'console':
      return <ConsoleWindow />;
    case 'startup':
      return <StartupView />;
  }
}
