// The root of every window: picks the view by the window's label and, in the
// console, runs the console's effects (keyboard, persistence, Bible version, next verse).
import { useEffect } from 'react';
import { viewForLabel } from '../lib/windowLabel';
import { useConsoleShallow } from '../store/consoleStore';
import { startConsoleEffects } from '../store/consoleEffects';
import { startWorkspaceEffects } from '../workspaces/registry';
import { ConsoleShell } from '../shell/ConsoleShell';
import { FailureScreen, StartupScreen } from '../shell/Screens';
import { useConsoleKeyboard } from '../shell/useConsoleKeyboard';
import { useFonts } from '../ui/theme/useFonts';
import { AudienceWindow } from '../views/AudienceWindow';
import { PlaceholderView } from '../views/PlaceholderView';
import { StageView } from '../views/StageView';
import { ErrorBoundary } from '../ui/components/ErrorBoundary';

function ConsoleWindow() {
  const { initialized, available } = useConsoleShallow((state) => ({
    initialized: state.isInitialized,
    available: state.backendAvailable,
  }));
  useEffect(() => {
    if (!initialized || !available) return undefined;
    const stopConsole = startConsoleEffects();
    const stopWorkspaces = startWorkspaceEffects();
    return () => {
      stopWorkspaces();
      stopConsole();
    };
  }, [initialized, available]);
  useEffect(() => {
    // Start-up time of the console, read by the end-to-end measurements.
    if (initialized && available) performance.mark('qv-console-interactive');
  }, [initialized, available]);
  if (!initialized) return <StartupScreen />;
  if (!available) return <FailureScreen />;
  return <ConsoleShell />;
}

export function AppRoot({ label }: { label: string | null }) {
  const view = viewForLabel(label);
  useFonts(view !== 'placeholder');
  useConsoleKeyboard(label);
  switch (view) {
    case 'audience':
      return (
        <ErrorBoundary label={label}>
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
      return <StartupScreen />;
  }
}
