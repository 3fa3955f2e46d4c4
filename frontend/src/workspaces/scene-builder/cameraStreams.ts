// The camera streams the builder's canvas draws in its camera zones, by device id: the
// local cameras of the zones, held while the builder shows them, and the phone cameras'
// streams that the store keeps.
import { useMemo } from 'react';
import type { SceneZone } from '../../generated/contract';
import { useLocalCameraStreams } from '../../live/camera/hooks';
import { useConsoleStore } from '../../store/consoleStore';

export function useZoneCameraStreams(zones: SceneZone[]): Map<string, MediaStream> {
  const deviceIds = zones.map((zone) => (zone.item.type === 'Camera' ? zone.item.data.deviceId : null));
  const local = useLocalCameraStreams(deviceIds, 'scene-builder');
  const phones = useConsoleStore((state) => state.phoneCameras);
  return useMemo(() => {
    const streams = new Map(local);
    for (const phone of phones) if (phone.stream) streams.set(phone.deviceId, phone.stream);
    return streams;
  }, [local, phones]);
}
