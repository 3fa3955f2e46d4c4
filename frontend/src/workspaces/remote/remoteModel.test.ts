import { describe, expect, it } from 'vitest';
import type { RemoteDeviceStatus, RemoteStatus } from '../../generated/contract';
import {
  OFF_STATUS,
  allPermissions,
  autoRevokeChoices,
  clockText,
  fingerprintText,
  mergeStatus,
  nonePermitted,
  pairingLink,
  secondsLeft,
} from './remoteModel';

const device = (id: string, extra: Partial<RemoteDeviceStatus> = {}): RemoteDeviceStatus => ({
  id,
  name: `Phone ${id}`,
  role: 'operator',
  permissions: { scripture: true, song: true, camera: true, lower_third: true, presentation: true },
  paired_at: 100,
  connected: false,
  ...extra,
});

const on: RemoteStatus = {
  ...OFF_STATUS,
  enabled: true,
  port: 8443,
  urls: ['https://192.168.1.20:8443/remote'],
  pairing_code: 'AB12CD34',
  pairing_expires_at: 2000,
};

describe('the pairing link', () => {
  it.each([
    ['the server is off', { ...on, enabled: false }, null],
    ['no address is bound', { ...on, urls: [] }, null],
    ['no code is given', { ...on, pairing_code: undefined }, null],
    ['the server is on', on, 'https://192.168.1.20:8443/remote#pair=AB12CD34'],
  ])('when %s', (_, status, link) => {
    expect(pairingLink(status)).toBe(link);
  });

  it('counts down whole seconds and stops at zero', () => {
    expect(secondsLeft(on, 1000.7)).toBe(1000);
    expect(secondsLeft(on, 5000)).toBe(0);
    expect(secondsLeft(OFF_STATUS, 5000)).toBeNull();
    expect([clockText(0), clockText(59), clockText(1800)]).toEqual(['0:00', '0:59', '30:00']);
  });
});

describe('merging a fresh status', () => {
  const before: RemoteStatus = { ...on, devices: [device('a'), device('b'), device('c')] };
  const copy = (status: RemoteStatus): RemoteStatus => JSON.parse(JSON.stringify(status)) as RemoteStatus;

  it('keeps the previous object when nothing changed', () => {
    expect(mergeStatus(before, copy(before))).toBe(before);
  });

  it('carries unchanged devices over and takes the changed one', () => {
    const next = copy(before);
    next.devices[1].connected = true;
    const merged = mergeStatus(before, next);
    expect(merged).not.toBe(before);
    expect(merged.devices[0]).toBe(before.devices[0]);
    expect(merged.devices[1]).toBe(next.devices[1]);
    expect(merged.devices[2]).toBe(before.devices[2]);
  });

  it.each([
    ['a device is removed', (s: RemoteStatus) => ({ ...s, devices: s.devices.slice(1) })],
    ['devices change order', (s: RemoteStatus) => ({ ...s, devices: [...s.devices].reverse() })],
    [
      'another device replaces one',
      (s: RemoteStatus) => ({ ...s, devices: [s.devices[0], s.devices[1], device('d')] }),
    ],
    ['the code changes', (s: RemoteStatus) => ({ ...s, pairing_code: 'ZZZZ9999' })],
    ['control is taken', (s: RemoteStatus) => ({ ...s, controller_state: { kind: 'held', device_id: 'a' } })],
  ])('gives a new status when %s', (_, change) => {
    const next = change(copy(before));
    const merged = mergeStatus(before, next);
    expect(merged).not.toBe(before);
    expect(merged).toEqual(next);
  });
});

describe('the device controls', () => {
  it.each([
    [null, [2, 6, 12, 24, 72]],
    [24, [2, 6, 12, 24, 72]],
    [5, [2, 5, 6, 12, 24, 72]],
    [4294967295, [2, 6, 12, 24, 72, 4294967295]],
  ])('auto-revoke set to %s offers %j', (current, choices) => {
    expect(autoRevokeChoices(current)).toEqual(choices);
  });

  it('writes a fingerprint as browsers show it and switches all five permissions together', () => {
    expect(fingerprintText('ab01ff')).toBe('AB:01:FF');
    expect(fingerprintText('')).toBe('');
    expect(allPermissions(true)).toEqual({
      scripture: true,
      song: true,
      camera: true,
      lower_third: true,
      presentation: true,
    });
    expect(nonePermitted(allPermissions(false))).toBe(true);
    expect(nonePermitted({ ...allPermissions(false), camera: true })).toBe(false);
  });
});
