import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LtPreset, Song } from '../../generated/contract';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, fail, flush, installFakeBackend, type FakeAnswers } from '../../test/fakeBackend';
import { mySongs } from '../../test/records';
import type { SongsSync } from '../../store/songCache';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { useConsoleKeyboard } from '../../shell/useConsoleKeyboard';
import { LiveLowerThirdPanel, liveContentOf } from './LiveLowerThirdPanel';
import { isLivePreset, presetContentOf, presetSummary, type PresetForm } from './LtPresetsPanel';
import { useLyricAutoAdvance } from './useLyricLines';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../../workspaces/registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

afterEach(() => vi.useRealTimers());

const toast = vi.fn();

// The panel's keys are the console's: its key table is mounted beside it, as in the console.
function ConsoleKeys() {
  useConsoleKeyboard('main');
  return null;
}

async function mountPanel(answers: FakeAnswers = {}) {
  installFakeBackend({ show_lower_third: null, hide_lower_third: null, list_lt_presets: [], ...answers });
  render(
    <LocaleProvider>
      <ConsoleKeys />
      <LiveLowerThirdPanel toast={toast} />
    </LocaleProvider>,
  );
  await act(flush);
}

const song = (id: string, sections: Array<{ id: string; label: string; lines: string[] }>): Song =>
  ({ id, title: id, sections, arrangement: [], arrangement_steps: null, lt_template_id: null }) as unknown as Song;

const shows = () => callsOf('show_lower_third').map((call) => call.args?.data);

describe('live content', () => {
  it.each([
    [
      'nameplate with a name, title trimmed',
      'nameplate',
      ' Ann ',
      ' Host ',
      '',
      { kind: 'Nameplate', data: { name: ' Ann ', title: 'Host' } },
    ],
    [
      'nameplate with a blank title',
      'nameplate',
      'Ann',
      '   ',
      '',
      { kind: 'Nameplate', data: { name: 'Ann', title: null } },
    ],
    ['nameplate with a blank name', 'nameplate', '  ', 'Host', '', null],
    ['free text as typed', 'freetext', '', '', ' Hi ', { kind: 'FreeText', data: { text: ' Hi ' } }],
    ['blank free text', 'freetext', '', '', ' \n ', null],
    ['lyrics have no live edit', 'lyrics', 'Ann', '', 'Hi', null],
  ])('%s', (_name, mode, name, title, text, expected) => {
    expect(liveContentOf(mode, name, title, text)).toEqual(expected);
  });
});

describe('on-air edits', () => {
  // Each step types the name's new text, then waits the given milliseconds.
  it.each([
    [
      'five keystrokes within 350 ms send once',
      true,
      [
        ['A', 60],
        ['An', 60],
        ['Ann', 60],
        ['Ann ', 60],
        ['Ann L', 1000],
      ],
      ['Ann L'],
    ],
    [
      'a pause longer than 350 ms sends each burst',
      true,
      [
        ['A', 60],
        ['An', 400],
        ['Ann', 60],
        ['Ann L', 1000],
      ],
      ['An', 'Ann L'],
    ],
    [
      'nothing goes out while hidden',
      false,
      [
        ['A', 60],
        ['An', 1000],
      ],
      [],
    ],
  ] as const)('%s', async (_name, visible, steps, names) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mountPanel();
    act(() => seedConsoleStore({ ltVisible: visible }));
    for (const [text, wait] of steps) {
      fireEvent.change(screen.getByLabelText('Name'), { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(wait));
    }
    expect(shows().map((data) => (data as { data: { name: string } }).data.name)).toEqual(names);
  });

  it('lyrics mode sends no edits; a changed template on air sends again', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mountPanel();
    act(() => seedConsoleStore({ ltVisible: true, ltName: 'Ann', ltMode: 'lyrics' }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(shows()).toHaveLength(0);
    act(() => seedConsoleStore({ ltMode: 'nameplate' }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    act(() => seedConsoleStore({ ltTemplate: { id: 'other', name: 'Other' } }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(callsOf('show_lower_third').map((call) => (call.args?.template as { id: string }).id)).toEqual([
      'default',
      'other',
    ]);
  });
});

describe('show and hide', () => {
  it.each([
    ['lyrics', true],
    ['nameplate', false],
    ['freetext', false],
  ] as const)('the page keys are listed in the %s mode: %s', async (mode, listed) => {
    await mountPanel();
    act(() => seedConsoleStore({ ltMode: mode }));
    expect(screen.queryByTestId('lt-keys') !== null).toBe(listed);
  });

  it('shows a nameplate without an empty title, then hides it', async () => {
    await mountPanel();
    act(() => seedConsoleStore({ ltName: 'Ann' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show lower third' }));
    await act(flush);
    expect(shows()).toEqual([{ kind: 'Nameplate', data: { name: 'Ann', title: null } }]);
    expect(consoleStore.getState().ltVisible).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Hide lower third' }));
    await act(flush);
    expect(callsOf('hide_lower_third')).toHaveLength(1);
    expect(consoleStore.getState().ltVisible).toBe(false);
  });

  it.each([
    ['show', false, { show_lower_third: fail('No output') }, 'Show overlay failed: No output', false],
    ['hide', true, { hide_lower_third: fail('Busy') }, 'Hide overlay failed: Busy', true],
  ])('a failed %s keeps the visibility and says why', async (_name, visible, answers, sentence, after) => {
    await mountPanel(answers);
    act(() => seedConsoleStore({ ltName: 'Ann', ltVisible: visible }));
    fireEvent.click(screen.getByRole('button', { name: visible ? 'Hide lower third' : 'Show lower third' }));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe(sentence);
    expect(consoleStore.getState().ltVisible).toBe(after);
  });

  it('cannot show a blank nameplate', async () => {
    await mountPanel();
    act(() => seedConsoleStore({ ltName: '   ' }));
    expect(screen.getByRole('button', { name: 'Show lower third' })).toHaveProperty('disabled', true);
  });
});

const hymn = song('hymn', [
  { id: 'v', label: 'Verse', lines: ['v1', 'v2', 'v3'] },
  { id: 'c', label: 'Chorus', lines: ['c1', 'c2'] },
]);

describe('lyric pages from the keyboard', () => {
  it('steps by page while on air, and marks the end of the song', async () => {
    await mountPanel();
    act(() =>
      seedConsoleStore({
        ...mySongs([hymn]),
        ltMode: 'lyrics',
        ltSongId: 'hymn',
        ltLinesPerDisplay: 2,
        ltVisible: true,
      }),
    );
    const key = (k: string) => act(() => void fireEvent.keyDown(window, { key: k }));
    key('ArrowRight');
    key(' ');
    await act(flush);
    expect(consoleStore.getState().ltLineIndex).toBe(3);
    expect(shows()).toEqual([
      { kind: 'Lyrics', data: { line1: 'v3', line2: null, section_label: '' } },
      { kind: 'Lyrics', data: { line1: 'c1', line2: 'c2', section_label: '' } },
    ]);
    expect(consoleStore.getState().ltAtEnd).toBe(true);
    key('ArrowLeft');
    key('ArrowLeft');
    key('ArrowLeft');
    expect([consoleStore.getState().ltLineIndex, consoleStore.getState().ltAtEnd]).toEqual([0, false]);
    // H hides the line on air, and shows it again.
    key('h');
    await act(flush);
    expect([consoleStore.getState().ltVisible, callsOf('hide_lower_third').length]).toEqual([false, 1]);
    key('H');
    await act(flush);
    expect(consoleStore.getState().ltVisible).toBe(true);
  });

  it('leaves keys alone while typing in a field', async () => {
    await mountPanel();
    act(() => seedConsoleStore({ ...mySongs([hymn]), ltMode: 'lyrics', ltSongId: 'hymn' }));
    const select = screen.getByRole('combobox', { name: 'Song' });
    select.focus();
    fireEvent.keyDown(select, { key: 'ArrowRight' });
    expect(consoleStore.getState().ltLineIndex).toBe(0);
  });

  it('"Save as Song" stores the quick lyrics, adds the song to My songs and tells the windows', async () => {
    const stored = { ...song('new-id', [{ id: 'q', label: 'QUICK', lines: ['One', 'Two'] }]), title: 'Quick' };
    await mountPanel({ save_song: stored });
    act(() =>
      seedConsoleStore({ songs: [], ltMode: 'lyrics', ltSongId: 'quick-lyrics', quickLyricsText: 'One\n\nTwo' }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Save as Song' }));
    await act(flush);
    const sent = callsOf('save_song')[0].args?.song as Song;
    expect([sent.id, sent.sections[0].lines, sent.schema_version]).toEqual(['', ['One', 'Two'], 2]);
    expect(consoleStore.getState().songs.map((entry) => entry.id)).toEqual(['new-id']);
    const emitted = callsOf('plugin:event|emit')[0].args as { event: string; payload: SongsSync };
    expect([emitted.event, emitted.payload.songs.map((entry) => entry.id), emitted.payload.changed]).toEqual([
      'songs-sync',
      ['new-id'],
      ['new-id'],
    ]);
    expect(toast).toHaveBeenCalledWith('Saved as song');
  });

  it('a refused "Save as Song" says why and adds nothing', async () => {
    await mountPanel({ save_song: fail('disk full') });
    act(() => seedConsoleStore({ songs: [], ltMode: 'lyrics', ltSongId: 'quick-lyrics', quickLyricsText: 'One' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save as Song' }));
    await act(flush);
    expect(consoleStore.getState().songs).toEqual([]);
    expect(consoleStore.getState().backendError).toBe('Failed to save song: disk full');
  });

  it('keeps a hymn chosen from the song picker', async () => {
    await mountPanel();
    const hymnSong = song('h1', [{ id: 'v', label: 'Verse 1', lines: ['a'] }]);
    act(() => seedConsoleStore({ songs: [], hymnLibrary: [hymnSong], ltMode: 'lyrics', ltSongId: null }));
    const field = screen.getByRole('combobox', { name: 'Song' });
    fireEvent.change(field, { target: { value: 'h1' } });
    expect(within(screen.getByRole('listbox')).getByRole('option').textContent).toBe('h1Hymn');
    fireEvent.keyDown(field, { key: 'Enter' });
    await act(flush);
    expect(consoleStore.getState().ltSongId).toBe('h1');
  });

  it('lets go of a song that left the library', async () => {
    await mountPanel();
    act(() => seedConsoleStore({ ...mySongs([hymn]), ltSongId: 'hymn', ltLineIndex: 2, ltAtEnd: true }));
    act(() => seedConsoleStore({ songs: [] }));
    const state = consoleStore.getState();
    expect([state.ltSongId, state.ltLineIndex, state.ltAtEnd]).toEqual([null, 0, false]);
  });
});

describe('automatic advance', () => {
  it('pages every period while on air and stops at the last page', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installFakeBackend({ show_lower_third: null });
    seedConsoleStore({
      ...mySongs([hymn]),
      ltMode: 'lyrics',
      ltSongId: 'hymn',
      ltVisible: true,
      ltAutoAdvance: true,
      ltAutoSeconds: 4,
    });
    renderHook(() => useLyricAutoAdvance());
    await act(() => vi.advanceTimersByTimeAsync(3900));
    expect(shows()).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(consoleStore.getState().ltLineIndex).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(4000 * 10));
    expect(shows().map((data) => (data as { data: { line1: string } }).data.line1)).toEqual(['v2', 'v3', 'c1', 'c2']);
    expect(consoleStore.getState().ltAtEnd).toBe(true);
  });

  it('with three pages, two pages are sent, then the end is marked and the timer stops', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installFakeBackend({ show_lower_third: null });
    const three = song('three', [{ id: 'v', label: 'Verse', lines: ['p1', 'p2', 'p3'] }]);
    seedConsoleStore({
      ...mySongs([three]),
      ltMode: 'lyrics',
      ltSongId: 'three',
      ltLineIndex: 0,
      ltLinesPerDisplay: 1,
      ltAtEnd: false,
      ltVisible: true,
      ltAutoAdvance: true,
      ltAutoSeconds: 2,
    });
    const clear = vi.spyOn(globalThis, 'clearInterval');
    renderHook(() => useLyricAutoAdvance());
    await act(() => vi.advanceTimersByTimeAsync(2000 * 2));
    expect(shows().map((data) => (data as { data: { line1: string } }).data.line1)).toEqual(['p2', 'p3']);
    expect(consoleStore.getState().ltAtEnd).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(clear).toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(2000 * 5));
    expect(shows()).toHaveLength(2);
    clear.mockRestore();
  });

  it('does not run while hidden', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installFakeBackend({ show_lower_third: null });
    seedConsoleStore({ ...mySongs([hymn]), ltMode: 'lyrics', ltSongId: 'hymn', ltAutoAdvance: true, ltAutoSeconds: 0 });
    renderHook(() => useLyricAutoAdvance());
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(shows()).toHaveLength(0);
  });

  it('reports a failed update', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    installFakeBackend({ show_lower_third: fail('Gone') });
    seedConsoleStore({
      ...mySongs([hymn]),
      ltMode: 'lyrics',
      ltSongId: 'hymn',
      ltVisible: true,
      ltAutoAdvance: true,
      ltAutoSeconds: 1,
    });
    renderHook(() => useLyricAutoAdvance());
    await act(() => vi.advanceTimersByTimeAsync(1100));
    expect(consoleStore.getState().backendError).toBe('Overlay update failed: Gone');
  });
});

const preset = (id: string, data: LtPreset['data'], template_id: string | null = null): LtPreset => ({
  id,
  label: `Label ${id}`,
  template_id,
  data,
});

describe('presets', () => {
  const form = (members: Partial<PresetForm>): PresetForm => ({
    kind: 'Nameplate',
    label: 'Host',
    name: '',
    title: '',
    line1: '',
    line2: '',
    section: '',
    text: '',
    ...members,
  });

  it.each([
    ['nameplate without a title', form({ name: ' Ann ' }), { kind: 'Nameplate', data: { name: 'Ann', title: null } }],
    ['nameplate needs a name', form({ name: '  ', title: 'x' }), null],
    ['a label is required', form({ label: ' ', name: 'Ann' }), null],
    [
      'lyrics with a section',
      form({ kind: 'Lyrics', line1: 'a', section: ' Chorus ' }),
      { kind: 'Lyrics', data: { line1: 'a', line2: null, section_label: 'Chorus' } },
    ],
    ['free text trimmed', form({ kind: 'FreeText', text: ' Hi ' }), { kind: 'FreeText', data: { text: 'Hi' } }],
  ])('form content: %s', (_name, value, expected) => {
    expect(presetContentOf(value)).toEqual(expected);
  });

  it.each([
    ['a name', { kind: 'Nameplate', data: { name: 'Ann', title: 'Host' } }, 'Ann'],
    ['a labelled lyric', { kind: 'Lyrics', data: { line1: 'Grace', line2: null, section_label: 'V1' } }, 'V1: Grace'],
    ['a lyric without label', { kind: 'Lyrics', data: { line1: 'Grace', line2: null, section_label: null } }, 'Grace'],
    ['a long text is cut', { kind: 'FreeText', data: { text: 'x'.repeat(40) } }, `${'x'.repeat(35)}…`],
  ] as const)('summary of %s', (_name, data, expected) => {
    expect(presetSummary(data as LtPreset['data'])).toBe(expected);
  });

  it('marks the preset on air by its content', () => {
    const data = { kind: 'FreeText', data: { text: 'Hi' } } as const;
    expect(isLivePreset(preset('p', data), true, { data: { kind: 'FreeText', data: { text: 'Hi' } } })).toBe(true);
    expect(isLivePreset(preset('p', data), false, { data })).toBe(false);
    expect(isLivePreset(preset('p', data), true, { data: { kind: 'FreeText', data: { text: 'Ho' } } })).toBe(false);
  });

  it('shows a preset in its own template, which becomes active', async () => {
    const bound = { id: 'bound', name: 'Bound' };
    seedConsoleStore({ ltSavedTemplates: [{ id: 'default', name: 'Default' }, bound] });
    await mountPanel({
      list_lt_presets: [preset('p1', { kind: 'FreeText', data: { text: 'Hi' } }, 'bound')],
      show_lt_preset: null,
    });
    fireEvent.click(screen.getByRole('button', { name: 'SHOW' }));
    await act(flush);
    expect(callsOf('show_lt_preset')[0].args).toEqual({ id: 'p1', template: bound });
    expect(consoleStore.getState().ltTemplate.id).toBe('bound');
    expect(window.localStorage.getItem('activeLtTemplateId')).toBe('bound');
    expect(toast).toHaveBeenLastCalledWith('Showing: Label p1');
  });

  it('reports a preset that cannot be shown', async () => {
    await mountPanel({
      list_lt_presets: [preset('p1', { kind: 'FreeText', data: { text: 'Hi' } })],
      show_lt_preset: fail("Preset 'p1' not found"),
    });
    fireEvent.click(screen.getByRole('button', { name: 'SHOW' }));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe("Preset failed: Preset 'p1' not found");
  });

  it('saves a new nameplate preset and takes the answer as the list', async () => {
    const saved = preset('new', { kind: 'Nameplate', data: { name: 'Ann', title: null } });
    await mountPanel({ save_lt_preset: [saved] });
    expect(screen.getByText('No presets yet — add one below')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '+ New Preset' }));
    fireEvent.change(screen.getByPlaceholderText('Preset name (e.g. Host Nameplate)…'), {
      target: { value: ' Host ' },
    });
    fireEvent.change(screen.getByPlaceholderText('Name (required)'), { target: { value: 'Ann' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(flush);
    const sent = callsOf('save_lt_preset')[0].args?.preset as LtPreset;
    expect(sent).toMatchObject({
      label: 'Host',
      template_id: 'default',
      data: { kind: 'Nameplate', data: { name: 'Ann', title: null } },
    });
    expect(sent.id).toMatch(/^preset-\d+$/);
    expect(screen.getAllByTestId('lt-preset')).toHaveLength(1);
    expect(screen.queryByTestId('lt-preset-form')).toBeNull();
    expect(toast).toHaveBeenLastCalledWith('Preset saved');
  });

  it('keeps the form open when the save fails', async () => {
    await mountPanel({ save_lt_preset: fail('Disk full') });
    fireEvent.click(screen.getByRole('button', { name: '+ New Preset' }));
    const form = within(screen.getByTestId('lt-preset-form'));
    fireEvent.click(form.getByRole('button', { name: 'Free Text' }));
    fireEvent.change(screen.getByPlaceholderText('Preset name (e.g. Host Nameplate)…'), {
      target: { value: 'Notice' },
    });
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByPlaceholderText('Text to display…'), { target: { value: 'Welcome' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Save preset failed: Disk full');
    expect(screen.getByTestId('lt-preset-form')).toBeTruthy();
  });

  it('deletes a preset; a failure says why', async () => {
    await mountPanel({
      list_lt_presets: [preset('p1', { kind: 'FreeText', data: { text: 'Hi' } })],
      delete_lt_preset: fail('Locked'),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Delete preset' }));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Delete preset failed: Locked');
  });
});
