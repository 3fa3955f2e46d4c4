// The dock's tabs in their order, what lights each tab's dot, and the panel each shows.
import type { ReactNode } from 'react';
import type { DisplayItem, PropItem } from '../../store/backend';
import type { ConsoleState } from '../../store/consoleStore';
import type { TranslationKey } from '../../ui/i18n/en';
import { CameraPanel } from '../camera/CameraPanel';
import { LiveLowerThirdPanel } from '../lowerThird/LiveLowerThirdPanel';
import { ScenesPanel } from '../../workspaces/scenes/ScenesPanel';
import { PropsPanel } from './PropsPanel';
import { TimersPanel } from './TimersPanel';

/** The live actions the console shell hands the dock's panels. */
export interface DockActions {
  stageItem(item: DisplayItem): Promise<boolean>;
  sendLive(item: DisplayItem): Promise<boolean>;
  /** Clears what is live on a bus (the clear action of the console). */
  clearLive(busId: string): Promise<boolean>;
  updateProps(props: PropItem[]): Promise<boolean>;
  addToSchedule(item: DisplayItem): unknown;
  setToast(text: string): void;
}

export type DockTabId = 'live-lt' | 'timer' | 'props' | 'camera' | 'scenes';

export interface DockTab {
  id: DockTabId;
  labelKey: TranslationKey;
  lit(state: ConsoleState): boolean;
  panel(actions: DockActions): ReactNode;
}

export const DOCK_TABS: readonly DockTab[] = [
  {
    id: 'live-lt',
    labelKey: 'dock.tab.lowerThird',
    lit: (state) => state.ltVisible,
    panel: (actions) => <LiveLowerThirdPanel toast={actions.setToast} />,
  },
  {
    id: 'timer',
    labelKey: 'dock.tab.timers',
    lit: (state) => state.timerRunning,
    panel: (actions) => (
      <TimersPanel onStage={actions.stageItem} onLive={actions.sendLive} onClear={actions.clearLive} />
    ),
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
    panel: (actions) => (
      <CameraPanel
        compact
        onStage={actions.stageItem}
        onLive={actions.sendLive}
        onAddToSchedule={actions.addToSchedule}
      />
    ),
  },
  {
    id: 'scenes',
    labelKey: 'dock.tab.scenes',
    lit: () => false,
    // The scenes panel runs the scene actions itself, as it does in its workspace.
    panel: () => <ScenesPanel compact />,
  },
];

export function dockTab(id: string): DockTab {
  return DOCK_TABS.find((tab) => tab.id === id) ?? DOCK_TABS[0]!;
}
