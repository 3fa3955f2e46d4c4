import { describe, expect, it } from 'vitest';
import { fillSlots, healthGrade, readSlots, snapshotGeometry, swapSlots } from './panelLogic';

describe('healthGrade', () => {
  it.each([
    { fps: null, rtt: null, jitter: null, label: 'Waiting for feed', tone: 'neutral' },
    { fps: 30, rtt: null, jitter: null, label: 'Healthy', tone: 'success' },
    { fps: 24, rtt: 89, jitter: 24, label: 'Healthy', tone: 'success' },
    { fps: 30, rtt: 90, jitter: 5, label: 'Fair', tone: 'warning' },
    { fps: 30, rtt: 40, jitter: 25, label: 'Fair', tone: 'warning' },
    { fps: 23, rtt: null, jitter: null, label: 'Fair', tone: 'warning' },
    { fps: 15, rtt: 159, jitter: 80, label: 'Fair', tone: 'warning' },
    { fps: 15, rtt: 160, jitter: null, label: 'Poor', tone: 'live' },
    { fps: 14, rtt: null, jitter: null, label: 'Poor', tone: 'live' },
    { fps: 0, rtt: null, jitter: null, label: 'Poor', tone: 'live' },
  ])('$fps fps, RTT $rtt, jitter $jitter: $label', ({ fps, rtt, jitter, label, tone }) => {
    expect(healthGrade(fps, rtt, jitter)).toEqual({ label, tone });
  });
});

describe('snapshotGeometry', () => {
  it.each([
    {
      name: 'landscape frames of a portrait phone turn as the preview does',
      w: 1920,
      h: 1080,
      o: 'portrait',
      out: { width: 1080, height: 1920, rotation: -90 },
    },
    {
      name: 'portrait-180 turns the other way',
      w: 1920,
      h: 1080,
      o: 'portrait-180',
      out: { width: 1080, height: 1920, rotation: 90 },
    },
    { name: 'matching shape stays', w: 1080, h: 1920, o: 'portrait', out: { width: 1080, height: 1920, rotation: 0 } },
    {
      name: 'upside-down landscape is turned over',
      w: 1920,
      h: 1080,
      o: 'landscape-180',
      out: { width: 1920, height: 1080, rotation: 180 },
    },
    {
      name: 'a local camera is drawn as it comes',
      w: 1280,
      h: 720,
      o: null,
      out: { width: 1280, height: 720, rotation: 0 },
    },
    {
      name: 'a square frame never turns',
      w: 720,
      h: 720,
      o: 'landscape',
      out: { width: 720, height: 720, rotation: 0 },
    },
  ])('$name', ({ w, h, o, out }) => {
    expect(snapshotGeometry(w, h, o)).toEqual(out);
  });
});

describe('A/B slots', () => {
  it('reads stored slots, fills only empty ones by position', () => {
    expect(readSlots('not json')).toEqual([null, null, null, null]);
    const slots = readSlots(JSON.stringify(['x', 3, null]));
    expect(slots).toEqual(['x', null, null, null]);
    expect(fillSlots(slots, ['a', 'b'])).toEqual(['x', 'b', null, null]);
    const full = ['p', 'q', 'r', 's'];
    expect(fillSlots(full, ['a', 'b', 'c', 'd', 'e'])).toBe(full);
  });

  it.each([
    {
      name: 'B live, A connected: cut to A',
      slots: ['a', 'b', null, null],
      live: 'b',
      ready: ['a'],
      result: { kind: 'swap', slots: ['b', 'a', null, null], live: 'a' },
    },
    {
      name: 'B live, A connecting',
      slots: ['a', 'b', null, null],
      live: 'b',
      ready: [],
      result: { kind: 'refuse', message: 'Wait for camera A to connect before switching the live feed' },
    },
    {
      name: 'A empty, nothing live',
      slots: [null, 'b', 'c', null],
      live: null,
      ready: [],
      result: { kind: 'swap', slots: ['b', null, 'c', null], live: null },
    },
    {
      name: 'A live, B empty',
      slots: ['a', null, null, null],
      live: 'a',
      ready: [],
      result: { kind: 'swap', slots: [null, 'a', null, null], live: null },
    },
  ])('$name', ({ slots, live, ready, result }) => {
    expect(swapSlots(slots, live, (id) => (ready as string[]).includes(id))).toEqual(result);
  });
});
