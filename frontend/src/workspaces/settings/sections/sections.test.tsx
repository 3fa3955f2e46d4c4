import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { consoleStore, seedConsoleStore, resetConsoleStore } from '../../../store/consoleStore';
import { callsOf, flush, installFakeBackend } from '../../../test/fakeBackend';
import { mediaItem, outputConfig, outputState } from '../../../test/records';
import { testTransport } from '../../../bridge';
import { LocaleProvider } from '../../../ui/i18n/LocaleProvider';
import { createSettingsSaver } from '../settingsSave';
import MonitorsSection from './MonitorsSection';
import OverflowSection from './OverflowSection';
import ScriptureSection from './ScriptureSection';
import SettingsTab from '../SettingsTab';
import BackgroundsSection from './BackgroundsSection';
import type { SettingsView } from './displayRules';

const monitors = (names: string[]) =>
  names.map((name, index) => ({ name, width: 1920, height: 1080, x: index * 1920, y: 0, is_primary: index === 0 }));

describe('the Primary section', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetConsoleStore();
    testTransport().sent.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('opening never re-places; a monitor plugged in while open re-places once', async () => {
    let list = monitors(['A']);
    installFakeBackend({ get_available_monitors: () => list, outputs_reposition: null });
    render(
      <LocaleProvider>
        <MonitorsSection settings={{}} update={async () => undefined} />
      </LocaleProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(callsOf('outputs_reposition')).toHaveLength(0);
    list = monitors(['A', 'B']);
    await act(() => vi.advanceTimersByTimeAsync(2500));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(callsOf('outputs_reposition')).toHaveLength(1);
  });

  it('choosing a monitor re-places after the save carrying it, and automatic leaves the member out', async () => {
    installFakeBackend({ get_available_monitors: monitors(['A', 'B']), outputs_reposition: null });
    const saved: SettingsView[] = [];
    const saver = createSettingsSaver(
      () => undefined,
      async (record) => void saved.push(record as SettingsView),
    );
    const { container, rerender } = render(
      <LocaleProvider>
        <MonitorsSection settings={{ theme: 'dark' }} update={(next) => saver.update(next as never)} />
      </LocaleProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(10));
    fireEvent.click(container.querySelector('input[data-monitor="B"]')!);
    expect(callsOf('outputs_reposition')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(saved.at(-1)).toEqual({ theme: 'dark', preferred_monitor: 'B' });
    expect(callsOf('outputs_reposition')).toHaveLength(1);
    rerender(
      <LocaleProvider>
        <MonitorsSection
          settings={{ theme: 'dark', preferred_monitor: 'B' }}
          update={(next) => saver.update(next as never)}
        />
      </LocaleProvider>,
    );
    fireEvent.click(container.querySelector('input[data-monitor=""]')!);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect('preferred_monitor' in saved.at(-1)!).toBe(false);
  });
});

describe('the Overflow section', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
  });

  it('without an overflow configuration shows only the missing text', () => {
    installFakeBackend({ get_available_monitors: [] });
    seedConsoleStore({ outputs: [outputConfig({ id: 'main', window_label: 'output' })] });
    render(
      <LocaleProvider>
        <OverflowSection />
      </LocaleProvider>,
    );
    expect(screen.getByText('Overflow output is not configured on this installation.')).toBeTruthy();
    expect(screen.queryByTestId('overflow-toggle')).toBeNull();
  });

  it('a hidden overflow stores the monitor without showing; a shown one moves', async () => {
    installFakeBackend({
      get_available_monitors: monitors(['A', 'B']),
      outputs_update: null,
      outputs_set_visible: null,
    });
    seedConsoleStore({ outputs: [outputConfig({ id: 'overflow', visible: false })] });
    const { container } = render(
      <LocaleProvider>
        <OverflowSection />
      </LocaleProvider>,
    );
    await act(flush);
    fireEvent.click(container.querySelector('input[data-monitor="B"]')!);
    await act(flush);
    expect(callsOf('outputs_update')[0].args).toEqual({
      configs: [outputConfig({ id: 'overflow', visible: false, monitor_name: 'B' })],
    });
    expect(callsOf('outputs_set_visible')).toHaveLength(0);

    act(() => seedConsoleStore({ outputStates: { overflow: outputState({ id: 'overflow', visible: true }) } }));
    fireEvent.click(container.querySelector('input[data-monitor="A"]')!);
    await act(flush);
    expect(callsOf('outputs_set_visible').at(-1)?.args).toEqual({ id: 'overflow', visible: true });
  });

  it('a failed show puts a sentence on screen', async () => {
    installFakeBackend({
      get_available_monitors: [],
      outputs_set_visible: () => {
        throw new Error('no such window');
      },
    });
    seedConsoleStore({ outputs: [outputConfig({ id: 'overflow', visible: false })] });
    render(
      <LocaleProvider>
        <OverflowSection />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('overflow-toggle'));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Could not change the overflow display: no such window');
  });
});

describe('the Scripture section', () => {
  it('inherit and reset remove the chapter and verse members; auto-fit absent reads on', () => {
    const writes: SettingsView[] = [];
    const settings: SettingsView = {
      reference_font_size: 40,
      chapter_verse_font_size: 50,
      chapter_verse_font_family: 'Cinzel',
    };
    render(
      <LocaleProvider>
        <ScriptureSection settings={settings} update={async (next) => void writes.push(next)} />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('cv-open'));
    fireEvent.click(screen.getByTestId('cv-size-reset'));
    expect('chapter_verse_font_size' in writes[0]).toBe(false);
    fireEvent.change(screen.getByTestId('cv-font'), { target: { value: '' } });
    expect('chapter_verse_font_family' in writes[1]).toBe(false);
    const autoFit = screen.getByTestId('auto-fit');
    expect(autoFit.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(autoFit);
    expect(writes[2].scripture_auto_fit).toBe(false);
  });
});

describe('the Settings page', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetConsoleStore();
    testTransport().sent.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it('two controls changed within the save delay are both saved, and a typed text keeps every key', async () => {
    installFakeBackend({ save_settings: null });
    render(
      <LocaleProvider>
        <SettingsTab />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('blank-toggle'));
    fireEvent.click(screen.getByTestId('song-labels'));
    await act(() => vi.advanceTimersByTimeAsync(400));
    const saves = callsOf('save_settings');
    expect(saves).toHaveLength(1);
    const record = (saves[0].args as { settings: SettingsView }).settings;
    expect(record.is_blanked).toBe(true);
    expect(record.show_song_section_labels).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Branding' }));
    fireEvent.click(screen.getByText('Splash'));
    const field = screen.getByTestId('full-text') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'G' } });
    fireEvent.change(field, { target: { value: 'Gr' } });
    expect(field.value).toBe('Gr');
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect((callsOf('save_settings').at(-1)!.args as { settings: SettingsView }).settings.background_logo_text).toBe(
      'Gr',
    );
  });
});

describe('failures and the file dialog', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
  });

  it('a failed overflow monitor assignment puts a sentence on screen and frees the buttons', async () => {
    installFakeBackend({
      get_available_monitors: monitors(['A']),
      outputs_update: () => {
        throw new Error('the outputs file is read-only');
      },
    });
    seedConsoleStore({ outputs: [outputConfig({ id: 'overflow', visible: false })] });
    const { container } = render(
      <LocaleProvider>
        <OverflowSection />
      </LocaleProvider>,
    );
    await act(flush);
    fireEvent.click(container.querySelector('input[data-monitor="A"]')!);
    await act(flush);
    expect(consoleStore.getState().backendError).toBe(
      'Could not assign the overflow monitor: the outputs file is read-only',
    );
    expect((screen.getByTestId('overflow-toggle') as HTMLButtonElement).disabled).toBe(false);
  });

  it('with no image in the library the picker says how to add one, and an upload imports the file', async () => {
    installFakeBackend({
      'plugin:dialog|open': '/home/op/logo.png',
      add_media_streaming: mediaItem({ id: 'l', name: 'logo.png', path: '/data/media/logo.png', media_type: 'Image' }),
      list_media: [mediaItem({ id: 'l', name: 'logo.png', path: '/data/media/logo.png', media_type: 'Image' })],
    });
    seedConsoleStore({ appDataDir: '/data', media: [] });
    const writes: SettingsView[] = [];
    render(
      <LocaleProvider>
        <BackgroundsSection
          settings={{ background: { type: 'Image', value: { path: '', objectFit: 'contain', opacity: 0.5 } } }}
          update={async (next) => void writes.push(next)}
        />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('bg-output-pick'));
    expect(screen.getByText('No images in library yet. Click "+ Upload New" to add images.')).toBeTruthy();
    fireEvent.click(screen.getByText('+ Upload New'));
    await act(flush);
    expect(callsOf('add_media_streaming')[0].args).toEqual({ path: '/home/op/logo.png' });
    fireEvent.click(screen.getByText('logo.png'));
    expect(writes.at(-1)?.background).toEqual({
      type: 'Image',
      value: { path: 'logo.png', objectFit: 'contain', opacity: 0.5 },
    });
  });

  it('a failed upload from the picker says so on screen', async () => {
    installFakeBackend({
      'plugin:dialog|open': () => {
        throw new Error('no portal');
      },
    });
    render(
      <LocaleProvider>
        <BackgroundsSection
          settings={{ background: { type: 'Image', value: { path: '', objectFit: 'cover', opacity: 1 } } }}
          update={async () => undefined}
        />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('bg-output-pick'));
    fireEvent.click(screen.getByText('+ Upload New'));
    await act(flush);
    expect(consoleStore.getState().backendError).toBe('Upload failed: no portal');
  });

  it('offers Video and Camera beside None, Color and Image', () => {
    installFakeBackend({});
    render(
      <LocaleProvider>
        <BackgroundsSection settings={{ background: { type: 'None' } }} update={async () => undefined} />
      </LocaleProvider>,
    );
    const choices = [...screen.getByTestId('bg-output').querySelectorAll('[data-value]')].map((b) =>
      b.getAttribute('data-value'),
    );
    expect(choices).toEqual(['None', 'Color', 'Image', 'Video', 'Camera', 'Audio']);
  });

  it('with images in the library the picker lists them and stores the chosen one', async () => {
    installFakeBackend({});
    seedConsoleStore({
      appDataDir: '/data',
      media: [
        mediaItem({ id: 'i', name: 'Sunrise', path: '/data/media/sunrise.jpg', media_type: 'Image' }),
        mediaItem({ id: 'v', name: 'Loop', path: '/data/media/loop.mp4', media_type: 'Video' }),
      ],
    });
    const writes: SettingsView[] = [];
    render(
      <LocaleProvider>
        <BackgroundsSection
          settings={{ background: { type: 'Image', value: { path: '', objectFit: 'cover', opacity: 1 } } }}
          update={async (next) => void writes.push(next)}
        />
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByTestId('bg-output-pick'));
    expect(screen.queryByText('Loop')).toBeNull();
    fireEvent.click(screen.getByText('Sunrise'));
    expect(writes.at(-1)?.background).toEqual({
      type: 'Image',
      value: { path: 'sunrise.jpg', objectFit: 'cover', opacity: 1 },
    });
    expect(callsOf('plugin:dialog|open')).toHaveLength(0);
  });
});
