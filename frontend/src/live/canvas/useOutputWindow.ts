// The output-window commands of the live canvas: show or hide the Target's window,
// open the audience output, put the Target on a monitor, and the monitors to offer.
// Each runs under a busy mark; a failure becomes the console's error line.
import { useEffect, useState } from 'react';
import type { OutputMonitorEntry } from '../../generated/contract';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { withMonitor, type CanvasView } from './canvasModel';

const store = () => consoleStore.getState();

/** Runs a window command under a busy mark; a failure becomes the console's error line. */
async function underBusy(busy: string, prefix: string, run: () => Promise<unknown>): Promise<void> {
  store().setBusyAction(busy, true);
  try {
    await run();
  } catch (error) {
    store().setBackendError(`${prefix}${messageOf(error)}`);
  } finally {
    store().setBusyAction(busy, false);
  }
}

export function useMonitors(): OutputMonitorEntry[] {
  const [monitors, setMonitors] = useState<OutputMonitorEntry[]>([]);
  useEffect(() => {
    let alive = true;
    invoke('outputs_monitors').then(
      (list) => alive && setMonitors(list),
      (error: unknown) => alive && store().setBackendError(`Could not list monitors: ${messageOf(error)}`),
    );
    return () => {
      alive = false;
    };
  }, []);
  return monitors;
}

export function useOutputWindowCommands(view: CanvasView, busy: (name: string) => boolean) {
  const windowBusy = busy('output') || busy('output-bus-window');
  const toggleTargetWindow = async () => {
    const target = view.targetWindow;
    if (!target || busy('output-bus-window')) return;
    await underBusy('output-bus-window', 'Output window: ', () =>
      invoke('outputs_set_visible', { id: target.id, visible: !view.targetWindowVisible }),
    );
  };
  const openOutput = async () => {
    if (windowBusy) return;
    if (!view.primary) return toggleTargetWindow();
    await underBusy('output', 'Output window: ', () => invoke('toggle_output_window'));
  };
  const assignMonitor = async (name: string) => {
    const target = view.targetWindow;
    if (!target || busy('output-monitor')) return;
    await underBusy('output-monitor', 'Monitor assignment: ', async () => {
      await invoke('outputs_update', { configs: withMonitor(store().outputs, target.id, name) as never });
      if (view.targetWindowVisible) await invoke('outputs_set_visible', { id: target.id, visible: true });
    });
  };

  return { windowBusy, openOutput, toggleTargetWindow, assignMonitor };
}
