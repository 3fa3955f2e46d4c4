// What the remote workspace derives from a status answer: the pairing link a phone scans,
// the time a code has left, a device's summary, and whether a fresh answer changed anything.
import type { RemoteDeviceStatus, RemotePermissions, RemoteStatus } from '../../generated/contract';

/** The status shown before the first answer arrives: off, nothing paired. */
export const OFF_STATUS: RemoteStatus = {
  enabled: false,
  urls: [],
  devices: [],
  controller_state: { kind: 'viewing' },
  revision: 0,
  auto_revoke_hours: null,
  pairing_refusals: [],
};

/** The link a phone opens to pair: the first address, then "#pair=" and the code. */
export function pairingLink(status: RemoteStatus): string | null {
  const url = status.urls[0];
  if (!status.enabled || !url || !status.pairing_code) return null;
  return `${url}#pair=${status.pairing_code}`;
}

/** Whole seconds until the code expires, never below zero; null when there is no expiry. */
export function secondsLeft(status: RemoteStatus, nowSecs: number): number | null {
  if (status.pairing_expires_at === undefined) return null;
  return Math.max(0, status.pairing_expires_at - Math.floor(nowSecs));
}

/** "m:ss" for a count of seconds. */
export function clockText(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${String(seconds % 60).padStart(2, '0')}`;
}

/** True when every one of the device's five permissions is on. */
export function allPermitted(permissions: RemotePermissions): boolean {
  return Object.values(permissions).every(Boolean);
}

/** Two device records that would draw the same row. */
export function sameDevice(a: RemoteDeviceStatus, b: RemoteDeviceStatus): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The status to keep after an answer: the previous object itself when nothing changed (so a
 * poll that changes nothing re-renders nothing), otherwise the answer with every unchanged
 * device record carried over, so only the rows that changed draw again.
 */
export function mergeStatus(previous: RemoteStatus, next: RemoteStatus): RemoteStatus {
  const before = new Map(previous.devices.map((device) => [device.id, device]));
  let changed = previous.devices.length !== next.devices.length;
  const devices = next.devices.map((device, index) => {
    const old = before.get(device.id);
    if (old && sameDevice(old, device)) {
      if (previous.devices[index] !== old) changed = true;
      return old;
    }
    changed = true;
    return device;
  });
  if (!changed && JSON.stringify({ ...previous, devices: [] }) === JSON.stringify({ ...next, devices: [] })) {
    return previous;
  }
  return { ...next, devices };
}

/** The idle periods offered for auto-revoke, in hours. */
export const AUTO_REVOKE_HOURS = [2, 6, 12, 24, 72] as const;

/** The periods to offer: the usual ones, and the current one too when a file set another. */
export function autoRevokeChoices(current: number | null): number[] {
  const choices: number[] = [...AUTO_REVOKE_HOURS];
  if (current !== null && !choices.includes(current)) choices.push(current);
  return choices.sort((a, b) => a - b);
}

/** Every permission on, or every one off: what the device row's one switch sets. */
export function allPermissions(on: boolean): RemotePermissions {
  return { scripture: on, song: on, camera: on, lower_third: on, presentation: on };
}

/** True when none of the device's five permissions is on. */
export function nonePermitted(permissions: RemotePermissions): boolean {
  return !Object.values(permissions).some(Boolean);
}

/** A SHA-256 fingerprint as browsers show one: upper-case byte pairs joined by colons. */
export function fingerprintText(hex: string): string {
  return (hex.toUpperCase().match(/.{1,2}/g) ?? []).join(':');
}
