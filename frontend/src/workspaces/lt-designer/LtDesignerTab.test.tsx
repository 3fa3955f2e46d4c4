import { consoleKeyMatch } from '../../shell/useConsoleKeyboard';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LtTemplate } from '../../store/backend';
import { consoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, deferred, fail, flush, installFakeBackend, type FakeAnswers } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import LtDesignerTab from './LtDesignerTab';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const tpl = (id: string, members: Record<string, unknown> = {}): LtTemplate => ({ id, name: id, ...members });

interface Disk {
  files: Map<string, string>;
  savePath: string | null;
  openPath: string | null;
  confirm: boolean;
}

/** A back end whose dialogs answer from `disk` and whose files live in it. */
function setup(library: LtTemplate[], overrides: FakeAnswers = {}) {
  const disk: Disk = {
    files: new Map(),
    savePath: '/home/op/t.lttemplate',
    openPath: '/home/op/t.lttemplate',
    confirm: true,
  };
  installFakeBackend({
    save_lt_templates: null,
    'plugin:dialog|save': () => disk.savePath,
    'plugin:dialog|open': () => disk.openPath,
    'plugin:dialog|confirm': () => disk.confirm,
    'plugin:fs|write_file': (args) => {
      disk.files.set(args.path ?? '', args.contents ?? '');
      return null;
    },
    'plugin:fs|read_text_file': (args) => {
      const text = disk.files.get(args.path ?? '');
      if (text === undefined) throw new Error('No such file');
      return text;
    },
    ...overrides,
  });
  seedConsoleStore({ ltSavedTemplates: library, ltTemplate: library[0], appDataDir: '/home/op/data' });
  const toasts: string[] = [];
  render(
    <LocaleProvider>
      <LtDesignerTab onSetToast={(text) => toasts.push(text)} />
    </LocaleProvider>,
  );
  return { disk, toasts };
}

const store = () => consoleStore.getState();
const ids = () => store().ltSavedTemplates.map((t) => t.id);
const unsaved = () => screen.queryByTestId('lt-unsaved') !== null;
const press = async (testId: string) => {
  await act(async () => {
    fireEvent.click(screen.getByTestId(testId));
    await flush();
  });
};
const choose = (group: string, value: string) =>
  fireEvent.click(screen.getByTestId(group).querySelector(`[data-value="${value}"]`) as HTMLElement);
const withoutId = ({ id: _id, ...rest }: LtTemplate) => rest;

describe('template round trip', () => {
  // About thirty edits, each drawing the whole designer again (200-400 ms apiece on a loaded
  // machine): the case keeps the suite's limit, which only ends a case that hangs.
  it('a template designed, exported, deleted and imported again is the same template', async () => {
    const { disk, toasts } = setup([tpl('default', { name: 'Default' }), tpl('other', { name: 'Other' })]);
    await press('lt-duplicate');
    const designedId = store().ltTemplate.id;
    expect(designedId).not.toBe('default');

    fireEvent.change(screen.getByTestId('lt-template-name'), { target: { value: 'Sunday  Main Title' } });
    fireEvent.click(screen.getByTestId('lt-position').querySelector('[data-cell="top-right"]') as HTMLElement);
    fireEvent.change(screen.getByTestId('lt-widthPct'), { target: { value: '75' } });
    choose('lt-bgType', 'gradient');
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    fireEvent.click(screen.getByTestId('lt-primaryItalic'));
    fireEvent.change(screen.getByTestId('lt-primaryFont'), { target: { value: 'Oswald' } });
    fireEvent.click(screen.getByTestId('lt-textOutline'));
    fireEvent.change(screen.getByTestId('lt-textOutlineWidth'), { target: { value: '2.3' } });
    fireEvent.change(screen.getByTestId('lt-maxLines'), { target: { value: '3' } });
    choose('lt-titleStyle', 'none');
    fireEvent.click(screen.getByRole('button', { name: 'Motion & Variants' }));
    choose('lt-variant', 'banner');
    fireEvent.change(screen.getByTestId('lt-badgeText'), { target: { value: 'NOW' } });
    choose('lt-entryAnimation', 'blur-in');
    fireEvent.click(screen.getByTestId('lt-scrollEnabled'));
    expect(unsaved()).toBe(true);
    await press('lt-save');
    expect(unsaved()).toBe(false);
    const designed = store().ltTemplate;
    expect(designed).toMatchObject({
      name: 'Sunday  Main Title',
      vAlign: 'top',
      hAlign: 'right',
      widthPct: 75,
      bgType: 'gradient',
      boxShadow: true,
      primaryItalic: true,
      primaryFont: 'Oswald',
      textOutline: true,
      textOutlineWidth: 2.3,
      maxLines: 3,
      titleStyle: 'none',
      variant: 'banner',
      bannerBadgeText: 'NOW',
      entryAnimation: 'blur-in',
      scrollEnabled: true,
    });

    await press('lt-export');
    expect(callsOf('plugin:dialog|save')[0].args).toMatchObject({
      defaultPath: 'sunday_main_title.lttemplate',
      filters: [{ name: 'Lower Third Template', extensions: ['lttemplate'] }],
    });
    expect(JSON.parse(disk.files.get('/home/op/t.lttemplate') as string)).toEqual(designed);

    await press('lt-delete');
    expect(callsOf('plugin:dialog|confirm')[0].args.message).toBe(
      'Delete template "Sunday  Main Title"? This cannot be undone.',
    );
    expect(ids()).toEqual(['default', 'other']);
    expect(store().ltTemplate.id).toBe('default');

    await press('lt-import');
    const imported = store().ltTemplate;
    expect(imported.id).not.toBe(designedId);
    expect(withoutId(imported)).toEqual(withoutId(designed));
    expect(ids()).toEqual(['default', 'other', imported.id]);
    expect(callsOf('save_lt_templates').at(-1)?.args.templates).toEqual(store().ltSavedTemplates);
    expect(window.localStorage.getItem('activeLtTemplateId')).toBe(imported.id);
    expect(toasts).toEqual([
      'Template duplicated',
      'Template saved',
      'Exported',
      'Template deleted',
      'Template imported',
    ]);
  });

  it('importing the same file twice adds two templates with different ids', async () => {
    const { disk } = setup([tpl('default')]);
    disk.files.set('/home/op/t.lttemplate', JSON.stringify({ id: 'kept?', name: 'Shared' }));
    await press('lt-import');
    await press('lt-import');
    const [, first, second] = store().ltSavedTemplates;
    expect([first.name, second.name]).toEqual(['Shared', 'Shared']);
    expect(new Set([first.id, second.id, 'kept?']).size).toBe(3);
  });
});

describe('the unsaved mark and the active template follow only what was stored', () => {
  it('a failed save keeps the mark and the library', async () => {
    const library = [tpl('a'), tpl('b')];
    const { toasts } = setup(library, { save_lt_templates: fail('disk full') });
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    await press('lt-save');
    expect(toasts).toEqual(['Save failed']);
    expect(unsaved()).toBe(true);
    expect(store().ltSavedTemplates).toBe(library);
  });

  it('an edit made while the save runs keeps the mark', async () => {
    const answer = deferred<null>();
    setup([tpl('a')], { save_lt_templates: () => answer.promise });
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    await press('lt-save');
    expect((screen.getByTestId('lt-save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('lt-textOutline'));
    await act(async () => {
      answer.resolve(null);
      await flush();
    });
    expect(unsaved()).toBe(true);
    expect(store().ltSavedTemplates[0].textOutline).toBeUndefined();
  });

  it.each([
    ['a failed duplicate', 'lt-duplicate'],
    ['a failed delete', 'lt-delete'],
  ])('%s leaves the active template and the mark', async (_, button) => {
    const library = [tpl('a'), tpl('b')];
    const { toasts } = setup(library, { save_lt_templates: fail('locked') });
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    const edited = store().ltTemplate;
    await press(button);
    expect(toasts).toEqual(['Save failed']);
    expect(store().ltTemplate).toBe(edited);
    expect(store().ltSavedTemplates).toBe(library);
    expect(unsaved()).toBe(true);
  });

  it('a failed import leaves everything as it was', async () => {
    const { disk, toasts } = setup([tpl('a')], { save_lt_templates: fail('locked') });
    disk.files.set('/home/op/t.lttemplate', '{"name":"New"}');
    await press('lt-import');
    expect(toasts).toEqual(['Save failed']);
    expect(store().ltTemplate.id).toBe('a');
    expect(ids()).toEqual(['a']);
  });

  it('declining the delete changes nothing', async () => {
    const { disk, toasts } = setup([tpl('a'), tpl('b')]);
    disk.confirm = false;
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    await press('lt-delete');
    expect(toasts).toEqual([]);
    expect(callsOf('save_lt_templates')).toHaveLength(0);
    expect(ids()).toEqual(['a', 'b']);
    expect(unsaved()).toBe(true);
  });

  it('the last template is never deleted', async () => {
    const { toasts } = setup([tpl('only')]);
    await press('lt-delete');
    expect(toasts).toEqual(['Keep at least one template']);
    expect(callsOf('plugin:dialog|confirm')).toHaveLength(0);
    expect(ids()).toEqual(['only']);
  });

  it('choosing another template clears the mark without storing, and the edit stays in memory', async () => {
    setup([tpl('a'), tpl('b')]);
    fireEvent.click(screen.getByTestId('lt-boxShadow'));
    // The edit reaches the library entry through the window event, as in every window.
    await act(flush);
    fireEvent.change(screen.getByTestId('lt-template-chooser'), { target: { value: 'b' } });
    expect(unsaved()).toBe(false);
    expect(store().ltTemplate.id).toBe('b');
    expect(callsOf('save_lt_templates')).toHaveLength(0);
    expect(callsOf('plugin:event|emit')[0].args).toEqual({
      event: 'lower-third-template-sync',
      payload: [{ id: 'a', name: 'a', boxShadow: true }],
    });
    expect(window.localStorage.getItem('activeLtTemplateId')).toBe('b');
  });

  it('saving a template that is not in the library appends it', async () => {
    setup([tpl('a')]);
    act(() => seedConsoleStore({ ltTemplate: tpl('fresh') }));
    await press('lt-save');
    expect(ids()).toEqual(['a', 'fresh']);
    expect(unsaved()).toBe(false);
  });
});

describe('import refusals', () => {
  it.each([
    ['an unreadable file', null, 'Invalid template file'],
    ['text that is not JSON', '{"name"', 'Invalid template file'],
    ['a list', '[]', 'Invalid template file: it does not hold one template.'],
    ['a member of the wrong type', '{"bgOpacity":"high"}', 'Invalid template file: "bgOpacity" must be a number.'],
    [
      'a picture outside the data folder',
      '{"bgImagePath":"/etc/shadow"}',
      'Invalid template file: its background image "/etc/shadow" lies outside the app data folder.',
    ],
    ['an oversized file', `{"name":"${'x'.repeat(300 * 1024)}"}`, 'Invalid template file: it is larger than 256 KB.'],
    [
      'a deeply nested file',
      `{"x":${'['.repeat(20)}${']'.repeat(20)}}`,
      'Invalid template file: it is nested too deeply.',
    ],
  ])('%s is refused with a sentence and stores nothing', async (_, text, sentence) => {
    const { disk, toasts } = setup([tpl('a')]);
    if (text !== null) disk.files.set('/home/op/t.lttemplate', text);
    await press('lt-import');
    expect(toasts).toEqual([sentence]);
    expect(callsOf('save_lt_templates')).toHaveLength(0);
    expect(store().ltTemplate.id).toBe('a');
  });

  it('a cancelled dialog does nothing', async () => {
    const { disk, toasts } = setup([tpl('a')]);
    disk.openPath = null;
    disk.savePath = null;
    await press('lt-import');
    await press('lt-export');
    expect(toasts).toEqual([]);
    expect(callsOf('plugin:fs|read_text_file')).toHaveLength(0);
    expect(callsOf('plugin:fs|write_file')).toHaveLength(0);
  });

  it('a failed write says Export failed', async () => {
    const { toasts } = setup([tpl('a')], { 'plugin:fs|write_file': fail('read-only') });
    await press('lt-export');
    expect(toasts).toEqual(['Export failed']);
  });
});

describe('controls', () => {
  it('a colour member that is not #rrggbb shows black in the picker and its text beside it', () => {
    setup([tpl('a')]);
    const picker = screen.getByTestId('lt-textShadowColor') as HTMLInputElement;
    expect(picker.value).toBe('#000000');
    expect(picker.parentElement?.textContent).toContain('RGBA(0,0,0,0.8)');
    expect(store().ltTemplate.textShadowColor).toBeUndefined();
    fireEvent.input(picker, { target: { value: '#112233' } });
    expect(store().ltTemplate.textShadowColor).toBe('#112233');
  });

  it('Full Width sets four members in one edit', () => {
    setup([tpl('a', { borderRadius: 9, hAlign: 'right', offsetX: 30 })]);
    fireEvent.click(screen.getByTestId('lt-full-width'));
    expect(store().ltTemplate).toMatchObject({ widthPct: 100, borderRadius: 0, hAlign: 'center', offsetX: 0 });
    expect(callsOf('plugin:event|emit')).toHaveLength(1);
    expect(screen.getByTestId('lt-full-width').getAttribute('aria-pressed')).toBe('true');
  });

  it('the image picker offers the library images and sets the path', async () => {
    setup([tpl('a', { bgType: 'image' })]);
    act(() =>
      seedConsoleStore({
        media: [
          { id: 'm1', name: 'Wood', path: 'backgrounds/wood.png', media_type: 'Image' },
          { id: 'm2', name: 'Clip', path: 'clip.mp4', media_type: 'Video' },
        ] as never,
      }),
    );
    expect(screen.getByTestId('lt-choose-image').textContent).toBe('Choose image…');
    fireEvent.click(screen.getByTestId('lt-choose-image'));
    const picker = await screen.findByTestId('media-picker');
    expect(picker.querySelectorAll('button')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Wood' }));
    expect(store().ltTemplate.bgImagePath).toBe('backgrounds/wood.png');
    expect(store().showLtImgPicker).toBe(false);
    await waitFor(() => expect(screen.getByTestId('lt-choose-image').textContent).toBe('wood.png'));
  });

  it('every control is a native control with a name', () => {
    setup([tpl('a', { bgBlur: true, accentEnabled: true, borderEnabled: true, textShadow: true, textOutline: true })]);
    fireEvent.click(screen.getByRole('button', { name: 'Motion & Variants' }));
    const controls = [...document.querySelectorAll<HTMLElement>('.qv-ltd button, .qv-ltd input, .qv-ltd select')];
    expect(controls.length).toBeGreaterThan(60);
    const unnamed = controls.filter((control) => {
      const label = control.closest('label')?.textContent ?? '';
      return !(control.getAttribute('aria-label') || control.textContent?.trim() || label.trim());
    });
    expect(unnamed.map((control) => control.outerHTML)).toEqual([]);
    expect(document.querySelectorAll('.qv-ltd [onclick], .qv-ltd div[tabindex]')).toHaveLength(0);
  });
});

describe('preview', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws the lyric line at the current index of the chosen song, and the sample without one', () => {
    // The preview box draws once it has a size.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width: 640, height: 360 } as DOMRect);
    setup([tpl('a')]);
    const preview = () => screen.getByTestId('lt-preview').textContent ?? '';
    fireEvent.click(screen.getByTestId('lt-preview-kind').querySelector('[data-value="lyrics"]') as HTMLElement);
    expect(preview()).toContain('Amazing grace, how sweet the sound');
    act(() =>
      seedConsoleStore({
        ltSongId: 'quick-lyrics',
        quickLyricsText: 'First line\nSecond line\nThird line',
        ltLineIndex: 1,
        ltLinesPerDisplay: 2,
      }),
    );
    expect(preview()).toContain('Second line');
    expect(preview()).toContain('Third line');
    expect(preview()).not.toContain('First line');
    fireEvent.click(screen.getByTestId('lt-preview-kind').querySelector('[data-value="freetext"]') as HTMLElement);
    expect(preview()).toContain('Custom broadcast message text goes here');
  });
});

describe('keys', () => {
  it("a control's own keys stay with it; shortcuts still reach the console", () => {
    setup([tpl('a')]);
    const cases: Array<[string, Partial<KeyboardEventInit>, boolean]> = [
      ['lt-widthPct', { key: 'ArrowDown' }, false],
      ['lt-widthPct', { key: 'Home' }, false],
      ['lt-template-chooser', { key: 'ArrowUp' }, false],
      ['lt-save', { key: 'Enter' }, false],
      ['lt-boxShadow', { key: ' ' }, false],
      ['lt-widthPct', { key: 'F5' }, true],
      ['lt-widthPct', { key: 'Escape' }, true],
      ['lt-save', { key: 'l', ctrlKey: true }, true],
      ['lt-save', { key: ' ', ctrlKey: true }, true],
    ];
    const heard = cases.map(([id, init]) => {
      screen.getByTestId(id).focus();
      return consoleKeyMatch('main', new KeyboardEvent('keydown', init));
    });
    expect(heard).toEqual(cases.map(([, , console]) => console));
  });
});
