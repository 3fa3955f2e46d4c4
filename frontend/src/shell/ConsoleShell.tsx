// The operator console: top bar, banners, navigation rail, live canvas, workspace,
// Live Tools dock, and the overlays in their order from back to front.
import { consoleStore, useConsoleStore } from '../store/consoleStore';
import { Toast } from '../ui/components/Toast';
import { AddToPlanChooser } from './AddToPlanChooser';
import { runAction } from './actions';
import { addToSchedule, addToService, sendLive, stageVerse } from './liveActions';
import { updateProps } from './propActions';
import { LiveToolsDock } from '../live/dock/LiveToolsDock';
import { useLyricAutoAdvance } from '../live/lowerThird/useLyricLines';
import type { DockActions } from '../live/dock/dockPanels';
import { storedDockHeight } from '../live/dock/dockLayout';
import { PREF_KEYS, readPref } from '../store/prefs';
import { Suspense, useState, type ReactNode } from 'react';
import type { DisplayItem } from '../store/backend';
import { ListFailureBanners, SetupIssuesBanner } from './Banners';
import { ConsoleLiveCanvas } from '../live/canvas/ConsoleLiveCanvas';
import { LogDrawer } from './LogDrawer';
import { NavigationRail } from './NavigationRail';
import { OnboardingDialog } from './OnboardingDialog';
import { RecoveryDialog } from './RecoveryDialog';
import { ShortcutSheet } from './ShortcutSheet';
import { TopBar } from './TopBar';
import { WorkspaceHost } from './WorkspaceHost';
import { workspaceTable } from './workspaceTable';
import { PhoneCameraFeeds } from '../live/camera/usePhoneCameraFeeds';
import type { Verse } from '../generated/contract';

// What the workspaces draw over every view (the slide editor), in the table's order.
const workspaceHosts = () => workspaceTable().flatMap((workspace) => workspace.hosts ?? []);
// What the workspaces wrap the console in, the table's first outermost; the inner
// ones (the listening assistant) inside all of those, since they read them.
const workspaceProviders = () => [
  ...workspaceTable().flatMap((workspace) => workspace.providers ?? []),
  ...workspaceTable().flatMap((workspace) => workspace.innerProviders ?? []),
];

const sendVerseLive = (verse: Verse) => sendLive({ type: 'Verse', data: verse });

function WorkspaceProviders({ children }: { children: ReactNode }) {
  return workspaceProviders().reduceRight<ReactNode>(
    (inner, Provider) => (
      <Provider stageVerse={stageVerse} sendLive={sendVerseLive}>
        {inner}
      </Provider>
    ),
    children,
  );
}

/** The live actions the Live Tools dock hands to its panels; stage and send live go through
 *  the action door like every other take. */
const DOCK_ACTIONS: DockActions = {
  stageItem: (item) => runAction('stageItem', 'button', item),
  sendLive: (item) => runAction('sendItemLive', 'button', item),
  clearLive: (busId) => runAction('clearLive', 'button', busId),
  updateProps,
  addToSchedule: (item) => addToSchedule(item),
  setToast: (text) => consoleStore.getState().setToast(text),
};

function ConsoleDock() {
  const open = useConsoleStore((state) => state.bottomDeckOpen);
  const [height, setHeight] = useState(() => storedDockHeight(readPref(PREF_KEYS.bottomDeckHeight)));
  if (!open) return null;
  return <LiveToolsDock height={height} onHeightChange={setHeight} actions={DOCK_ACTIONS} />;
}

// The lyric pages advance in the console whichever workspace or dock tab is open; its own
// component, so its store reads re-render nothing else.
function LyricAutoAdvance() {
  useLyricAutoAdvance();
  return null;
}

export function ConsoleShell() {
  // What outlives every workspace is mounted here: the workspaces' providers (the
  // readiness checks, the recording, the program-audio choice, the listening assistant).
  return (
    <WorkspaceProviders>
      <ConsoleLayout />
    </WorkspaceProviders>
  );
}

function ConsoleLayout() {
  return (
    <div className="qv-console">
      <TopBar />
      <SetupIssuesBanner />
      <ListFailureBanners />
      <div className="qv-console-row">
        <NavigationRail />
        <div className="qv-console-main">
          <ConsoleLiveCanvas />
          <WorkspaceHost />
          <ConsoleDock />
        </div>
      </div>
      <LyricAutoAdvance />
      <PhoneCameraFeeds />
      {workspaceHosts().map((Host, index) => (
        <Suspense key={index} fallback={null}>
          <Host />
        </Suspense>
      ))}
      <Toast />
      <RecoveryDialog />
      <ShortcutSheet />
      <LogDrawer />
      <AddToPlanChooser
        onAdd={(item, serviceId, sceneId) => void addToService(item as DisplayItem, serviceId, sceneId ?? undefined)}
      />
      <OnboardingDialog />
    </div>
  );
}
