import { describe, expect, it } from 'vitest';
import type { BroadcastStatus, StreamDestination } from '../../generated/contract';
import { outputConfig } from '../../test/records';
import {
  IDLE_BROADCAST,
  destinationState,
  goLiveGate,
  loadDestinations,
  startDestinations,
  withPlatform,
} from './streamingModel';

const rtmp = (id: string, enabled = true): StreamDestination => ({
  id,
  label: id,
  platform: 'custom-rtmp',
  mode: 'rtmp',
  url: `rtmp://127.0.0.1:1935/${id}`,
  stream_key: `key-${id}`,
  enabled,
  audio: true,
});
const ndi = (id: string, enabled = true): StreamDestination => ({
  ...rtmp(id, enabled),
  mode: 'ndi',
  platform: 'ndi',
  url: '',
});

describe('the destination list of stream-main', () => {
  it('moves the older single-destination record into one Custom RTMP destination, to be saved', () => {
    const outputs = [
      outputConfig({ id: 'stream-main', streaming: { mode: 'rtmp', url: 'rtmp://127.0.0.1/live', stream_key: 'k1' } }),
    ];
    expect(loadDestinations(outputs, () => 'dest-1')).toEqual({
      migrated: true,
      list: [
        {
          id: 'dest-1',
          label: 'Custom RTMP',
          platform: 'custom-rtmp',
          mode: 'rtmp',
          url: 'rtmp://127.0.0.1/live',
          stream_key: 'k1',
          enabled: true,
          audio: true,
        },
      ],
    });
  });

  it.each([
    ['no stream-main', [], null],
    [
      'an older record without an address',
      [outputConfig({ id: 'stream-main', streaming: { mode: 'rtmp', url: '' } })],
      null,
    ],
    [
      'an older record of another mode',
      [outputConfig({ id: 'stream-main', streaming: { mode: 'srt', url: 'srt://x' } })],
      null,
    ],
  ])('loads nothing from %s', (_name, outputs, expected) => {
    expect(loadDestinations(outputs)).toEqual(expected);
  });

  it('keeps the listed RTMP and NDI destinations and leaves the older record alone', () => {
    const other = { ...rtmp('x'), mode: 'srt' };
    const outputs = [
      outputConfig({
        id: 'stream-main',
        stream_destinations: [rtmp('a'), other, ndi('b')],
        streaming: { mode: 'rtmp', url: 'rtmp://old/live' },
      }),
    ];
    expect(loadDestinations(outputs)).toEqual({ list: [rtmp('a'), ndi('b')], migrated: false });
  });

  it('a new platform takes the preset label and address and keeps the id, key and enable box', () => {
    const changed = withPlatform(rtmp('a', false), 'twitch');
    expect(changed).toMatchObject({
      id: 'a',
      label: 'Twitch',
      platform: 'twitch',
      mode: 'rtmp',
      stream_key: 'key-a',
      enabled: false,
    });
    expect(changed.url.startsWith('rtmp://')).toBe(true);
    expect(withPlatform(rtmp('a'), 'unknown').platform).toBe('custom-rtmp');
  });
});

describe('Go Live All', () => {
  const idle = { active: false, pending: false, outputVisible: true };
  it.each([
    ['no destination', [], {}, idle, false, 'streamer.tip.enableOne'],
    ['only disabled ones', [rtmp('a', false)], {}, idle, false, 'streamer.tip.enableOne'],
    ['one enabled', [rtmp('a')], {}, idle, true, 'streamer.tip.goLive'],
    ['the output window closed', [rtmp('a')], {}, { ...idle, outputVisible: false }, true, 'streamer.tip.openOutput'],
    [
      'RTMP missing',
      [rtmp('a')],
      { rtmpAvailable: false, rtmpReason: 'no engine' },
      idle,
      false,
      'streamer.rtmpUnavailable',
    ],
    ['RTMP unknown', [rtmp('a')], { rtmpAvailable: undefined }, idle, true, 'streamer.tip.goLive'],
    [
      'NDI missing before RTMP',
      [rtmp('a'), ndi('b')],
      { rtmpAvailable: false, rtmpReason: 'r', ndiAvailable: false, ndiReason: 'n' },
      idle,
      false,
      'streamer.ndiUnavailable',
    ],
    [
      'NDI missing, NDI disabled',
      [rtmp('a'), ndi('b', false)],
      { ndiAvailable: false, ndiReason: 'n' },
      idle,
      true,
      'streamer.tip.goLive',
    ],
    ['pending', [rtmp('a')], {}, { ...idle, pending: true }, false, 'streamer.tip.goLive'],
  ] as const)('with %s', (_name, list, caps, state, enabled, tooltip) => {
    const gate = goLiveGate([...list], caps, state);
    expect(gate.enabled).toBe(enabled);
    expect(gate.tooltip.key).toBe(tooltip);
  });

  it('sends the enabled destinations in order, with audio only when an RTMP one is among them', () => {
    const audio = { enabled: true, device: 'Room mic' };
    const both = startDestinations([rtmp('a'), rtmp('b', false), ndi('c')], audio);
    expect(both.audioDevice).toBe('Room mic');
    expect(both.destinations.map((d) => [d.id, d.audio, d.streamKey])).toEqual([
      ['a', true, 'key-a'],
      ['c', true, 'key-c'],
    ]);
    const onlyNdi = startDestinations([rtmp('a', false), ndi('c')], audio);
    expect(onlyNdi.audioDevice).toBeNull();
    expect(onlyNdi.destinations.every((d) => !d.audio)).toBe(true);
    expect(startDestinations([rtmp('a')], { enabled: true, device: '  ' }).audioDevice).toBeNull();
    expect(startDestinations([rtmp('a')], { enabled: false, device: 'Room mic' }).audioDevice).toBeNull();
  });
});

describe('the cards’ pills', () => {
  const live: BroadcastStatus = {
    ...IDLE_BROADCAST,
    active: true,
    destinations: [
      {
        id: 'a',
        label: 'A',
        active: true,
        url: 'rtmp://h/live/****',
        frames: 0,
        bytes: 0,
        error: null,
        audioAttached: false,
      },
      {
        id: 'b',
        label: 'B',
        active: false,
        url: 'rtmp://h/live/****',
        frames: 0,
        bytes: 0,
        error: 'refused',
        audioAttached: false,
      },
    ],
  };
  it.each([
    [live, 'a', 'live'],
    [live, 'b', 'error'],
    [live, 'c', 'offline'],
    [{ ...live, active: false }, 'a', 'offline'],
    [IDLE_BROADCAST, 'a', 'offline'],
  ] as const)('reads the status', (status, id, state) => {
    expect(destinationState(status, id)).toBe(state);
  });
});
