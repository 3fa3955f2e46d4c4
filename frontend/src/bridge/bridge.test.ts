import { describe, expect, it, vi } from 'vitest';
import { bridge, testTransport } from '.';
import type { Verse } from '../generated/contract';
import { readResultText } from './transport';
import { WebKitTransport } from './webkitTransport';

describe('bridge client over the test transport', () => {
  it('answers a call with the value and sends the arguments as given', async () => {
    testTransport().handle('get_app_data_dir', () => '/data/io.quorvane.app');
    const reply = await bridge.call('get_app_data_dir', { probe: 1 });
    expect(reply).toEqual({ ok: true, value: '/data/io.quorvane.app' });
    expect(testTransport().sent).toEqual([{ cmd: 'get_app_data_dir', args: { probe: 1 } }]);
  });

  it('answers a failing call with the sentence as it came, without throwing', async () => {
    testTransport().handle('read_text_file', () => {
      throw new Error('Only .json files are supported for import/export');
    });
    await expect(bridge.call('read_text_file', { path: '/tmp/a.txt' })).resolves.toEqual({
      ok: false,
      error: 'Only .json files are supported for import/export',
    });
  });

  it('delivers an event to every listener until it is removed', () => {
    const first = vi.fn();
    const second = vi.fn();
    const stopFirst = bridge.listen('monitor-test', first);
    const stopSecond = bridge.listen('monitor-test', second);
    window.__qvDeliverEvent?.('monitor-test', { active: true }, 'core');
    stopFirst();
    window.__qvDeliverEvent?.('monitor-test', { active: false }, 'core');
    stopSecond();
    expect(first.mock.calls).toEqual([[{ active: true }]]);
    expect(second.mock.calls).toEqual([[{ active: true }], [{ active: false }]]);
  });

  // A page could otherwise put anything on the projection or before the operator: a forged
  // live item, settings or output list from another window, or a song list or warning from
  // an audience window, never reaches a listener.
  it.each([
    { name: 'a core event sent by a window', event: 'live-item-update', origin: 'output', heard: false },
    { name: 'a core event without an origin', event: 'settings-changed', origin: undefined, heard: false },
    { name: 'an unknown name sent by the console', event: 'no-such-event', origin: 'main', heard: false },
    { name: 'a core event from the core', event: 'output-config-changed', origin: 'core', heard: true },
    { name: 'media state from an audience window', event: 'media-state', origin: 'capture', heard: true },
    { name: 'a song list from the console', event: 'songs-sync', origin: 'main', heard: true },
    { name: 'a warning from the stage window', event: 'operator-warning', origin: 'stage', heard: true },
    { name: 'a song list from an audience window', event: 'songs-sync', origin: 'capture', heard: false },
    { name: 'a warning from an audience window', event: 'operator-warning', origin: 'output', heard: false },
    { name: 'media control from an audience window', event: 'media-control', origin: 'overflow', heard: false },
    { name: 'media state from the console', event: 'media-state', origin: 'main', heard: false },
    { name: 'a signal that names no window', event: 'media-state', origin: 'window', heard: false },
  ])('$name: heard $heard', ({ event, origin, heard }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const listener = vi.fn();
    const stop = bridge.listen(event as 'live-item-update', listener);
    window.__qvDeliverEvent?.(event, { detected_item: { type: 'Verse', data: { text: 'SPOOFED' } } }, origin);
    stop();
    expect(listener).toHaveBeenCalledTimes(heard ? 1 : 0);
  });

  it('keeps delivering to other listeners when one throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    const stops = [
      bridge.listen('system-log', () => {
        throw new Error('broken listener');
      }),
      bridge.listen('system-log', after),
    ];
    bridge.deliver('system-log', { level: 'info', message: 'x', timestamp: 1 });
    stops.forEach((stop) => stop());
    expect(after).toHaveBeenCalledOnce();
  });
});

describe('typed calls and events', () => {
  it('answers with the result type of the command', async () => {
    const verse = { book: 'John', chapter: 3, verse: 16, text: 'For God', version: 'KJV' };
    testTransport().handle('get_verse', () => verse);
    const reply = await bridge.call('get_verse', { book: 'John', chapter: 3, verse: 16, version: 'KJV' });
    const value: Verse | null = reply.ok ? reply.value : null;
    expect(value?.text).toBe('For God');
  });

  it('refuses misspelt names and arguments in the type check', () => {
    // Never run: only the type check reads these lines.
    const unchecked = () => {
      // @ts-expect-error a command the core does not have
      void bridge.call('get_vrese', {});
      // @ts-expect-error a misspelt argument key
      void bridge.call('get_verse', { book: 'John', chapter: 3, verse: 16, verson: 'KJV' });
      // @ts-expect-error an argument of the wrong type
      void bridge.call('get_verse', { book: 'John', chapter: '3', verse: 16, version: 'KJV' });
      // @ts-expect-error a required argument left out
      void bridge.call('get_books');
      // @ts-expect-error an event the core does not emit
      bridge.listen('monitor-tset', () => {});
      bridge.listen('settings-changed', (settings) => {
        // @ts-expect-error the payload is typed: no such key
        void settings.themee;
      });
    };
    expect(typeof unchecked).toBe('function');
  });
});

describe('window.__bridge.invoke', () => {
  it('resolves with the parsed value', async () => {
    testTransport().handle('load_workspace', (args) => ({ key: args.key, items: [1, 2] }));
    await expect(window.__bridge?.invoke('load_workspace', { key: 'recents' })).resolves.toEqual({
      key: 'recents',
      items: [1, 2],
    });
  });

  it('rejects with the error sentence itself', async () => {
    await expect(window.__bridge?.invoke('no_such_command', {})).rejects.toBe('Command no_such_command not found');
  });
});

describe('WebKitTransport', () => {
  it('posts {id, cmd, args as JSON text} with growing ids and parses the result text', async () => {
    const posted: unknown[] = [];
    const transport = new WebKitTransport({
      postMessage: async (message) => {
        posted.push(message);
        return '[1,2]';
      },
    });
    await expect(transport.send('list_fonts', {})).resolves.toEqual({ ok: true, value: [1, 2] });
    await transport.send('system_info', { a: 1 });
    expect(posted).toEqual([
      { id: 1, cmd: 'list_fonts', args: '{}' },
      { id: 2, cmd: 'system_info', args: '{"a":1}' },
    ]);
  });

  it('turns a rejected post into a failure with the shell sentence', async () => {
    const transport = new WebKitTransport({
      postMessage: () => Promise.reject(new Error('Command nope not found')),
    });
    await expect(transport.send('nope', {})).resolves.toEqual({ ok: false, error: 'Command nope not found' });
  });

  it('announces readiness with the __ready message', () => {
    const posted: unknown[] = [];
    const transport = new WebKitTransport({
      postMessage: async (message) => {
        posted.push(message);
        return null;
      },
    });
    transport.announceReady();
    expect(posted).toEqual([{ id: 1, cmd: '__ready', args: '{}' }]);
  });
});

describe('readResultText', () => {
  it.each([
    { name: 'a result text', raw: '{"a":[1,2]}', reply: { ok: true, value: { a: [1, 2] } } },
    { name: 'null for a command without result', raw: 'null', reply: { ok: true, value: null } },
    {
      name: 'text that is no JSON',
      raw: 'not json',
      reply: { ok: false, error: 'The Quorvane back end sent a reply that is not JSON.' },
    },
    {
      name: 'no text at all',
      raw: undefined,
      reply: { ok: false, error: 'The Quorvane back end sent a reply this page cannot read.' },
    },
  ])('$name', ({ raw, reply }) => {
    expect(readResultText(raw)).toEqual(reply);
  });
});

describe('markReady', () => {
  it('tells the transport only once', () => {
    // main.tsx is not loaded here, so the page has not announced itself yet.
    bridge.markReady();
    bridge.markReady();
    expect(testTransport().readyCount).toBe(1);
  });
});

describe('MissingTransport', () => {
  it('answers every call with the unreachable sentence', async () => {
    const { MissingTransport } = await import('./webkitTransport');
    await expect(new MissingTransport().send()).resolves.toEqual({
      ok: false,
      error: 'The Quorvane back end cannot be reached from this page.',
    });
  });
});
