// The console's phone cameras: the back end's list, asked once at mount and then followed
// through "phone-cameras-changed", and one feed per listed camera whose stream, state and
// figures go to the phone-camera provider. A camera that leaves the list, or whose phone
// stops it ("phone-camera-stop"), loses its feed and its stream. Mounted once, for the
// console's life.
//
// Only the back end's list opens feeds: a list announced from elsewhere (the end-to-end
// tests' stand-in phone) keeps the stream it was given.
import { useEffect } from 'react';
import { invoke, listenTo, messageOf } from '../../store/backend';
import { openPhoneCameraFeed, type PhoneCameraFeed } from './phoneCameraFeed';
import { usePhoneCameraPresentation } from './phoneCameraPresentation';
import {
  announcePhoneCameras,
  providePhoneCameraState,
  providePhoneCameraStats,
  providePhoneCameraStream,
  readPhoneCameraList,
} from './phoneCameras';

export function usePhoneCameraFeeds(): void {
  useEffect(() => {
    let alive = true;
    // Once an event has told the list, an older answer of the command must not replace it.
    let eventArrived = false;
    const feeds = new Map<string, PhoneCameraFeed>();

    const drop = (deviceId: string) => {
      const feed = feeds.get(deviceId);
      if (!feed) return;
      feeds.delete(deviceId);
      feed.stop();
      providePhoneCameraStream(deviceId, null);
      providePhoneCameraState(deviceId, null);
    };

    const follow = (value: unknown) => {
      announcePhoneCameras(value);
      const listed = new Set(readPhoneCameraList(value).map((camera) => camera.device_id));
      for (const deviceId of [...feeds.keys()]) if (!listed.has(deviceId)) drop(deviceId);
      for (const deviceId of listed) {
        if (feeds.has(deviceId)) continue;
        const feed = openPhoneCameraFeed(deviceId, {
          state: (state) => providePhoneCameraState(deviceId, state),
          stats: (stats) => providePhoneCameraStats(deviceId, stats),
        });
        feeds.set(deviceId, feed);
        providePhoneCameraStream(deviceId, feed.stream);
      }
    };

    const removers: Array<() => void> = [];
    const keep = (remove: () => void) => (alive ? removers.push(remove) : remove());
    void listenTo('phone-cameras-changed', (payload) => {
      if (!alive) return;
      eventArrived = true;
      follow(payload?.cameras ?? []);
    }).then(keep);
    void listenTo('phone-camera-stop', (payload) => {
      if (alive && typeof payload?.device_id === 'string') drop(payload.device_id);
    }).then(keep);
    invoke('list_phone_cameras').then(
      (cameras) => {
        if (alive && !eventArrived) follow(cameras);
      },
      (error: unknown) => console.error(`list_phone_cameras failed: ${messageOf(error)}`),
    );

    return () => {
      alive = false;
      removers.forEach((remove) => remove());
      [...feeds.keys()].forEach(drop);
    };
  }, []);
}

/** Mounts the phone-camera feeds where the console's lifelong services live. */
export function PhoneCameraFeeds(): null {
  usePhoneCameraFeeds();
  // The phones follow the console's orientation and look for their cameras.
  usePhoneCameraPresentation();
  return null;
}
