// The operator console: top bar, banners, navigation rail, live canvas, workspace,
// Live Tools dock, and the overlays in their order from back to front.
import { useConsoleStore } from '../store/consoleStore';
import { Toast } from '../ui/components/Toast';
import { useT } from '../ui/i18n/LocaleProvider';
import { AddToPlanChooser } from './AddToPlanChooser';
import { addToService } from './liveActions';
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

function LiveToolsDock() {
  const t = useT();
  const open = useConsoleStore((state) => state.bottomDeckOpen);
  if (!open) return null;
  // FIXME: the Live Tools dock (lower third, timers, props, cameras, scenes) mounts here.
  return (
    <section className="qv-dock" aria-label={t('nav.liveTools')}>
      <p className="qv-empty-inline">{t('ws.placeholderTitle', { name: t('nav.liveTools') })}</p>
    </section>
  );
}

export function ConsoleShell() {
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
          <LiveToolsDock />
        </div>
      </div>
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
