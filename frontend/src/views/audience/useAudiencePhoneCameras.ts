// An audience window's phone cameras. While the window renders, every phone camera its frame
// shows has a feed of its own from the media server; the feed's stream sits in the window's
// map of phone camera streams (by device id) until the camera is no longer shown, the window
// stops rendering, or the phone stops the camera. A camera the phone stopped is not asked
// for again until the back end lists it again.
import { useEffect, useRef, useState } from 'react';
import { listenTo } from '../../store/backend';
import { reportOperatorWarning } from '../../store/warnings';
import { isPhoneCamera } from '../../lib/cameraModel';
import { openPhoneCameraFeed, type PhoneCameraFeed } from '../../live/camera/phoneCameraFeed';

export const PHONE_CAMERA_LOST_WARNING =
  'A phone camera used by the live output lost its video connection. Check the phone and reconnect its camera feed.';

const streams = new Map<string, MediaStream>();

function cameraStreamMap(): Map<string, MediaStream> {
  return streams;
}

/** The window's phone camera streams by device id, as the feeds of the hook hold them. */
export function phoneCameraStreams(): ReadonlyMap<string, MediaStream> {
  return streams;
}

/** The phone cameras of `cameraIds`, once each and in a fixed order. */
function phoneCameraKey(cameraIds: readonly string[]): string {
  return [...new Set(cameraIds.filter((id) => isPhoneCamera(id)))].sort().join('\n');
}

const next = (version: number) => version + 1;

function closeFeed(feeds: Map<string, PhoneCameraFeed>, deviceId: string): void {
  const feed = feeds.get(deviceId);
  if (!feed) return;
  feeds.delete(deviceId);
  feed.stop();
  const map = cameraStreamMap();
  if (map.get(deviceId) === feed.stream) map.delete(deviceId);
}

/** Holds the feeds of the shown phone cameras; answers a number that changes whenever the
 *  window's map of camera streams or a feed's state changes (for the memos that read them). */
export function useAudiencePhoneCameras(cameraIds: readonly string[], rendering: boolean): number {
  const key = rendering ? phoneCameraKey(cameraIds) : '';
  const [version, setVersion] = useState(0);
  const feeds = useRef(new Map<string, PhoneCameraFeed>());
  const stopped = useRef(new Set<string>());
  const warned = useRef(new Set<string>());

  // The cameras to hold: the shown ones, less those the phone stopped.
  useEffect(() => {
    const wanted = new Set(key ? key.split('\n') : []);
    for (const deviceId of stopped.current) wanted.delete(deviceId);
    let changed = false;
    for (const deviceId of [...feeds.current.keys()]) {
      if (wanted.has(deviceId)) continue;
      closeFeed(feeds.current, deviceId);
      warned.current.delete(deviceId);
      changed = true;
    }
    const map = cameraStreamMap();
    for (const deviceId of wanted) {
      if (feeds.current.has(deviceId) || map.has(deviceId)) continue;
      const feed = openPhoneCameraFeed(deviceId, {
        state: (state) => {
          if (state === 'failed' && !warned.current.has(deviceId)) {
            warned.current.add(deviceId);
            reportOperatorWarning(PHONE_CAMERA_LOST_WARNING);
          }
          if (state === 'connected') warned.current.delete(deviceId);
          setVersion(next);
        },
      });
      feeds.current.set(deviceId, feed);
      map.set(deviceId, feed.stream);
      changed = true;
    }
    if (changed) setVersion(next);
  }, [key, version]);

  useEffect(() => {
    let alive = true;
    const removers: Array<() => void> = [];
    const keep = (remove: () => void) => (alive ? removers.push(remove) : remove());
    void listenTo('phone-camera-stop', (payload) => {
      const deviceId = payload?.device_id;
      if (!alive || typeof deviceId !== 'string' || !isPhoneCamera(deviceId)) return;
      stopped.current.add(deviceId);
      closeFeed(feeds.current, deviceId);
      warned.current.delete(deviceId);
      setVersion(next);
    }).then(keep);
    void listenTo('phone-cameras-changed', (payload) => {
      if (!alive) return;
      let listedAgain = false;
      for (const camera of payload?.cameras ?? [])
        listedAgain = stopped.current.delete(camera.device_id) || listedAgain;
      if (listedAgain) setVersion(next);
    }).then(keep);
    const held = feeds.current;
    return () => {
      alive = false;
      removers.forEach((remove) => remove());
      [...held.keys()].forEach((deviceId) => closeFeed(held, deviceId));
    };
  }, []);

  return version;
}
