// What every tab of the camera desk shares: the store's cameras, the selected one
// with its preview stream, which cameras are ready, names and the item a camera makes.
import { useCallback, useMemo } from 'react';
import type { DisplayItem } from '../../generated/contract';
import { effectiveOrientation, isPhoneCamera, type CameraDefaults } from '../../lib/cameraModel';
import { consoleStore, useConsoleShallow } from '../../store/consoleStore';
import { useLocalCamera } from './hooks';
import { cameraData, cameraItem, cameraOf, cameraReady, displayName, type SlotTransition } from './panelLogic';

export interface CameraPanelProps {
  onStage: (item: DisplayItem) => unknown;
  onLive: (item: DisplayItem) => unknown;
  onAddToSchedule: (item: DisplayItem) => unknown;
  compact?: boolean;
}

export const toast = (text: string) => consoleStore.getState().setToast(text);

/** The desk's shared state; `slotStreams` are the A/B tab's open cameras, `transition` its take. */
export function useCameraDesk(
  props: CameraPanelProps,
  slotStreams: Map<string, MediaStream>,
  transition: SlotTransition,
) {
  const store = useConsoleShallow((state) => ({
    availableCameras: state.availableCameras,
    selectedCameraId: state.selectedCameraId,
    phoneCameras: state.phoneCameras,
    phoneCameraStates: state.phoneCameraStates,
    phoneCameraStats: state.phoneCameraStats,
    settings: state.settings,
    cameraOrientations: state.cameraOrientations,
    cameraNames: state.cameraNames,
    cameraDefaults: state.cameraDefaults,
    cameraLook: state.cameraLook,
    cameraQuality: state.cameraQuality,
    cameraGuides: state.cameraGuides,
    cameraTestPattern: state.cameraTestPattern,
    cameraTorch: state.cameraTorch,
    liveItem: state.liveItem,
    stagedItem: state.stagedItem,
  }));
  const actions = consoleStore.getState();
  const selected = store.selectedCameraId;
  const selectedIsPhone = isPhoneCamera(selected);
  const liveCamera = cameraOf(store.liveItem);
  const onAir = !!selected && selected === liveCamera;

  const preview = useLocalCamera(selectedIsPhone ? null : selected, 'camera-tab-preview');
  const localStreams = useMemo(() => {
    const map = new Map(slotStreams);
    if (selected && !selectedIsPhone && preview.stream) map.set(selected, preview.stream);
    return map;
  }, [slotStreams, selected, selectedIsPhone, preview.stream]);
  const ready = useCallback(
    (id: string | null) => cameraReady(id, store.phoneCameras, store.phoneCameraStates, localStreams),
    [store.phoneCameras, store.phoneCameraStates, localStreams],
  );
  const selectedPhone = store.phoneCameras.find((camera) => camera.deviceId === selected);
  const selectedStream = selectedIsPhone ? (selectedPhone?.stream ?? null) : preview.stream;
  const selectedReady = selectedIsPhone ? ready(selected) : preview.connected;
  const desktopOrientation =
    selected && selectedIsPhone
      ? effectiveOrientation(store.cameraOrientations[selected], selectedPhone?.orientation)
      : null;

  const name = (id: string) => displayName(id, store.phoneCameras, store.cameraNames, store.availableCameras);
  const dataFor = (id: string, over?: Partial<CameraDefaults>) =>
    cameraData(id, { ...store.cameraDefaults[id], ...over }, transition);
  const itemFor = (id: string) => cameraItem(dataFor(id));
  const defaults: Partial<CameraDefaults> = (selected && store.cameraDefaults[selected]) || {};

  return {
    ...props,
    store,
    actions,
    selected,
    selectedIsPhone,
    selectedPhone,
    selectedStream,
    selectedReady,
    liveCamera,
    onAir,
    preview,
    ready,
    desktopOrientation,
    defaults,
    name,
    dataFor,
    itemFor,
  };
}

export type CameraDesk = ReturnType<typeof useCameraDesk>;
