import { beforeEach, describe, expect, it } from 'vitest';
import type { Song } from '../generated/contract';
import { normalizeSong } from '../songs/songFunctions';
import { consoleStore, seedConsoleStore } from '../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../test/fakeBackend';
import { lyricStepAvailable, stepLyricKey, toggleLyricLowerThird } from './lowerThirdKeys';

const lyrics = 'Line one\nLine two\nLine three';
const shownText = (call: { args: unknown }) => JSON.stringify((call.args as { data: unknown }).data);

beforeEach(() => {
  installFakeBackend({ show_lower_third: null, hide_lower_third: null });
  seedConsoleStore({
    ltMode: 'lyrics',
    ltSongId: 'quick-lyrics',
    quickLyricsText: lyrics,
    ltLineIndex: 0,
    ltVisible: false,
    backendError: null,
  });
});

describe('lower-third keys', () => {
  it('Ctrl+Space shows the current lyric line, then hides it', async () => {
    expect(await toggleLyricLowerThird()).toBe(true);
    expect(consoleStore.getState().ltVisible).toBe(true);
    expect(shownText(callsOf('show_lower_third')[0])).toContain('Line one');
    expect(await toggleLyricLowerThird()).toBe(true);
    expect(callsOf('hide_lower_third')).toHaveLength(1);
    expect(consoleStore.getState().ltVisible).toBe(false);
  });

  // Ctrl+Space with no lyrics chosen (a full-screen song on air, say) says where they are chosen.
  it.each([
    ['en', 'No lyrics to show: choose a song or type lyrics in Live Tools › Lower Third (Ctrl+T).'],
    ['es', 'No hay letra que mostrar: elija una canción o escriba la letra en Herramientas en vivo › Rótulo (Ctrl+T).'],
  ])('in %s, Ctrl+Space with no lyrics shows nothing and says where to choose them', async (locale, toast) => {
    window.localStorage.setItem('pref_locale', locale);
    seedConsoleStore({ ltSongId: null, quickLyricsText: '', toast: null });
    expect(await toggleLyricLowerThird()).toBe(false);
    window.localStorage.removeItem('pref_locale');
    expect(callsOf('show_lower_third')).toHaveLength(0);
    expect(consoleStore.getState().toast).toBe(toast);
  });

  it('a refused show leaves the lower third hidden and says why', async () => {
    installFakeBackend({ show_lower_third: fail('no template') });
    expect(await toggleLyricLowerThird()).toBe(false);
    expect(consoleStore.getState().ltVisible).toBe(false);
    expect(consoleStore.getState().backendError).toBe('Lower-third failed: no template');
  });

  it('Page Down on air shows the next page; a refusal puts the line back', async () => {
    seedConsoleStore({ ltVisible: true });
    expect(await stepLyricKey(1)).toBe(true);
    expect(consoleStore.getState().ltLineIndex).toBe(1);
    expect(shownText(callsOf('show_lower_third')[0])).toContain('Line two');
    installFakeBackend({ show_lower_third: fail('gone') });
    expect(await stepLyricKey(1)).toBe(false);
    expect(consoleStore.getState().ltLineIndex).toBe(1);
    expect(consoleStore.getState().backendError).toBe('Lower-third failed: gone');
  });

  it('a hymn chosen for the lyric lower third steps with Page Down in its own template', async () => {
    const hymn = normalizeSong({
      ...({} as Song),
      id: 'hymn-amazing-grace',
      title: 'Amazing Grace',
      sections: [{ id: 'v1', label: 'Verse 1', lines: ['Amazing grace', 'how sweet the sound'] }],
      arrangement: [],
      lt_template_id: 'hymn-template',
    });
    seedConsoleStore({
      songs: [],
      hymnLibrary: [hymn],
      ltSongId: 'hymn-amazing-grace',
      ltVisible: true,
      ltSavedTemplates: [{ id: 'hymn-template', name: 'Hymns' }],
    });
    expect(await stepLyricKey(1)).toBe(true);
    expect(consoleStore.getState().ltLineIndex).toBe(1);
    const call = callsOf('show_lower_third')[0];
    expect(shownText(call)).toContain('how sweet the sound');
    expect((call.args as { template: { id: string } }).template.id).toBe('hymn-template');
  });

  it('page keys act only in the lyrics mode', async () => {
    seedConsoleStore({ ltMode: 'nameplate' });
    expect(lyricStepAvailable()).toBe(false);
    expect(await stepLyricKey(1)).toBe(false);
    expect(consoleStore.getState().ltLineIndex).toBe(0);
  });
});
