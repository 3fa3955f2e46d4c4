// The dock's tabs in their order, what lights each tab's dot, and the panel each shows.
import type { ReactNode } from 'react';
import type { DisplayItem, PropItem, Scene } from '../../store/backend';
import type { ConsoleState } from '../../store/consoleStore';
import { useT } from '../../ui/i18n/LocaleProvider';
import type { TranslationKey } from '../../ui/i18n/en';
import { PropsPanel } from './PropsPanel';
import { TimersPanel } from './TimersPanel';

/** The live actions the console shell hands the dock; those not built yet are left out. */
export interface DockActions {
  stageItem(item: DisplayItem): Promise<boolean>;
  sendLive(item: DisplayItem): Promise<boolean>;
  updateProps(props: PropItem[]): Promise<boolean>;
  addToSchedule?(item: DisplayItem, sceneId?: string): unknown;
  handleFileUpload?(): unknown;
  setToast?(text: string): void;
  saveScene?(scene: Scene): Promise<boolean>;
  deleteScene?(id: string): unknown;
  applyScene?(id: string): Promise<boolean>;
  captureScene?(name: string): unknown;
  addSceneToSchedule?(scene: Scene): unknown;
}

export type DockTabId = 'live-lt' | 'timer' | 'props' | 'camera' | 'scenes';

export interface DockTab {
  id: DockTabId;
  labelKey: TranslationKey;
  lit(state: ConsoleState): boolean;
  panel(actions: DockActions): ReactNode;
}

/** Stands in for a panel another part of the console provides; names the panel it waits for. */
function PendingPanel({ name }: { name: string }) {
  const t = useT();
  return (
    <div className="qv-dock-pending" data-pending-panel={name}>
      <p className="qv-dock-empty">{t('dock.pending', { name })}</p>
    </div>
  );
}

export const DOCK_TABS: readonly DockTab[] = [
  {
    id: 'live-lt',
    labelKey: 'dock.tab.lowerThird',
    lit: (state) => state.ltVisible,
    // FIXME: LiveLowerThirdPanel (live/lowerThird) mounts here, given setToast and handleFileUpload.
    panel: () => <PendingPanel name="LiveLowerThirdPanel" />,
  },
  {
    id: 'timer',
    labelKey: 'dock.tab.timers',
    lit: (state) => state.timerRunning,
    panel: (actions) => <TimersPanel onStage={actions.stageItem} onLive={actions.sendLive} />,
  },
  {
    id: 'props',
    labelKey: 'dock.tab.props',
    lit: (state) => state.propItems.length > 0,
    panel: (actions) => <PropsPanel onUpdateProps={actions.updateProps} />,
  },
  {
    id: 'camera',
    labelKey: 'dock.tab.camera',
    lit: (state) => state.liveItem?.type === 'Camera',
    // FIXME: CameraPanel (live/camera) mounts here in compact mode, given stageItem, sendLive and addToSchedule.
    panel: () => <PendingPanel name="CameraPanel" />,
  },
  {
    id: 'scenes',
    labelKey: 'dock.tab.scenes',
    lit: () => false,
    // FIXME: ScenesPanel (workspaces/scenes) mounts here, given the scene actions.
    panel: () => <PendingPanel name="ScenesPanel" />,
  },
];

export function dockTab(id: string): DockTab {
  return DOCK_TABS.find((tab) => tab.id === id) ?? DOCK_TABS[0]!;
}
