import { describe, expect, it } from 'vitest';
import { consoleStore } from '../../store/consoleStore';
import { asStream, FakeStream } from '../../test/camera/fakeMedia';
import {
  announcePhoneCameras,
  PHONE_CAMERA_STUN_KEY,
  phoneCameraRtcConfiguration,
  providePhoneCameraStream,
  readPhoneCameraList,
} from './phoneCameras';

describe('phone-camera stream provider', () => {
  it.each([
    { name: 'nothing configured', stored: null, servers: [] },
    { name: 'a STUN server', stored: 'stun:stun.example.org:3478', servers: [{ urls: 'stun:stun.example.org:3478' }] },
    { name: 'a TURN address is not a STUN server', stored: 'turn:relay.example.org', servers: [] },
    { name: 'an address with blanks', stored: 'stun:a b', servers: [] },
  ])('asks no outside server unless one is configured: $name', ({ stored, servers }) => {
    if (stored) window.localStorage.setItem(PHONE_CAMERA_STUN_KEY, stored);
    expect(phoneCameraRtcConfiguration().iceServers).toEqual(servers);
  });

  it('reads only well-formed phone rows, at most 64', () => {
    const rows = [
      { device_id: 'phone-camera-1', device_name: 'Pixel', orientation: 'landscape' },
      { device_id: 'phone-camera-2', device_name: 7, orientation: 'sideways' },
      { device_id: 'cam-1', device_name: 'not a phone' },
      null,
      ...Array.from({ length: 100 }, (_, index) => ({ device_id: `phone-camera-x${index}`, device_name: 'x' })),
    ];
    const list = readPhoneCameraList(rows);
    expect(list.slice(0, 2)).toEqual([
      { device_id: 'phone-camera-1', device_name: 'Pixel', orientation: 'landscape' },
      { device_id: 'phone-camera-2', device_name: 'phone-camera-2' },
    ]);
    expect(list.length).toBeLessThanOrEqual(64);
    expect(readPhoneCameraList({ cameras: [] })).toEqual([]);
  });

  it('plugs a stream in like a local one and keeps it across a new phone list', () => {
    const stream = asStream(new FakeStream());
    providePhoneCameraStream('phone-camera-1', stream, 'Pixel');
    expect(consoleStore.getState().phoneCameras).toEqual([{ deviceId: 'phone-camera-1', label: 'Pixel', stream }]);
    announcePhoneCameras([{ device_id: 'phone-camera-1', device_name: 'Pixel 8', orientation: 'portrait' }]);
    expect(consoleStore.getState().phoneCameras).toEqual([
      { deviceId: 'phone-camera-1', label: 'Pixel 8', orientation: 'portrait', stream },
    ]);
    providePhoneCameraStream('phone-camera-1', null);
    expect(consoleStore.getState().phoneCameras[0].stream).toBeUndefined();
  });
});
