import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEVICE_NAME_KEY } from './client';
import { CompanionApp, defaultDeviceName } from './CompanionApp';
import { connected, NO_PERMISSIONS } from '../test/companion/snapshotFixture';
import { errorSentence, noticeSentence, pickLanguage, translator } from './texts';

describe('companion page', () => {
  it('a viewer sees the live state only, and server texts stay text', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const { client } = connected({
      controller_state: { kind: 'held', device_id: 'other', device_name: hostile, expires_at: 1 },
      live_item: { type: 'Verse', data: { book: 'John', chapter: 3, verse: 16, text: hostile, version: 'KJV' } },
    });
    const { container } = render(<CompanionApp client={client} t={translator('en')} />);
    expect(screen.getByTestId('controller-state').textContent).toBe(`${hostile} has control`);
    expect(screen.getByTestId('live-item').textContent).toContain(hostile);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.queryByText('Take control')).toBeNull();
    expect(screen.getByText(translator('en')('viewerOnly'))).toBeTruthy();
  });

  it('shows the screens the permissions allow, and the step buttons only while holding control', () => {
    const { client, socket } = connected({
      permissions: { ...NO_PERMISSIONS, scripture: true },
      live_item: { type: 'Verse', data: { book: 'John', chapter: 3, verse: 16, text: 'For God', version: 'KJV' } },
    });
    render(<CompanionApp client={client} t={translator('en')} />);
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Live', 'Scripture']);
    expect(screen.queryByTestId('next')).toBeNull();
    expect(screen.getByText('Take control')).toBeTruthy();
    const held = { kind: 'held', device_id: 'me', device_name: 'Phone', expires_at: 1 };
    act(() => {
      socket.onmessage?.({
        data: JSON.stringify({
          kind: 'controller.changed',
          revision: 2,
          timestamp: 2,
          payload: { controller_state: held },
        }),
      });
    });
    expect(screen.getByTestId('controller-state').textContent).toBe('You have control');
    act(() => screen.getByTestId('next').click());
    expect(JSON.parse(socket.sent[socket.sent.length - 1])).toMatchObject({
      type: 'bible.go_live_next',
      payload: { book: 'John', chapter: 3, verse: 16, version: 'KJV' },
      expected_revision: 2,
    });
  });

  it.each([
    ['nobody holds control', { kind: 'viewing' } as const, 'takeControlHint' as const],
    [
      'another device holds it',
      { kind: 'held', device_id: 'other', device_name: 'Tablet', expires_at: 1 } as const,
      'waitControlHint' as const,
    ],
    ['this device holds it', { kind: 'held', device_id: 'me', device_name: 'Phone', expires_at: 1 } as const, null],
  ])('the live screen says what to do next when %s', (_, controller_state, hint) => {
    const t = translator('en');
    const { client } = connected({ permissions: { ...NO_PERMISSIONS, presentation: true }, controller_state });
    const { container } = render(<CompanionApp client={client} t={t} />);
    expect(container.querySelector('.qr-hint')?.textContent ?? null).toBe(hint && t(hint));
  });
});

describe('texts', () => {
  it.each([
    [['fr-CA', 'en'], 'fr'],
    [['de', 'es-MX'], 'es'],
    [['de'], 'en'],
    [[], 'en'],
  ])('languages %j speak %s', (languages, expected) => {
    expect(pickLanguage(languages)).toBe(expected);
  });

  it('known codes get the page sentence, unknown ones the server message', () => {
    const t = translator('es');
    expect(errorSentence(t, 'lease_busy', 'Another device holds control')).toBe('Otro dispositivo tiene el control');
    expect(errorSentence(t, 'stage_failed', 'Verse John 3:99 not found in KJV')).toBe(
      'Verse John 3:99 not found in KJV',
    );
    expect(errorSentence(translator('en'), 'lease_busy', '')).toBe('Another device holds control');
  });

  it.each([
    ['The desktop operator took back control', 'L’opérateur de la console a repris la main'],
    [
      'Ana’s <b>phone</b> is now controlling the presentation',
      'Ana’s <b>phone</b> a maintenant la main sur la présentation',
    ],
    ['Something else', 'Something else'],
  ])('the notice %s reads in French as %s', (message, expected) => {
    expect(noticeSentence(translator('fr'), message)).toBe(expected);
  });
});

describe('the name a phone gives itself', () => {
  afterEach(() => {
    localStorage.clear();
    vi.unstubAllGlobals();
  });

  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 0, 'iPhone 10'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', 0.5, 'iPad 55'],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8)', 0.999, 'Android 99'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 0.25, 'Phone 32'],
  ])('%s with %d gives "%s", kept for the next visit', (agent, random, expected) => {
    vi.stubGlobal('navigator', { userAgent: agent });
    expect(defaultDeviceName(() => random)).toBe(expected);
    expect(localStorage.getItem(DEVICE_NAME_KEY)).toBe(expected);
    expect(defaultDeviceName(() => 0.7)).toBe(expected);
  });

  it('keeps a name the user chose', () => {
    localStorage.setItem(DEVICE_NAME_KEY, 'Sound desk');
    expect(defaultDeviceName()).toBe('Sound desk');
  });
});
