import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { testTransport } from '../../bridge';
import type { AiScriptureStatus, PresentationSettings, TranscriptSyncLink } from '../../generated/contract';
import { consoleStore, resetConsoleStore } from '../../store/consoleStore';
import { flush, installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { ProgramAudioProvider } from '../recordings/ProgramAudioProvider';
import { BIBLE_SECTIONS } from '../settings/bible';
import { AiScriptureProvider, STOPPED_STATUS } from './AiScriptureProvider';

const AiScripturePage = BIBLE_SECTIONS['ai-scripture']!;

function renderPage(status: AiScriptureStatus, link: TranscriptSyncLink = { linked: true, reason: null }) {
  installFakeBackend({
    ai_status: status,
    ai_transcript_sync_link: link,
    audio_devices: ['Room mic', 'Mixer'],
    ai_semantic_status: {
      state: 'idle',
      message: 'Not set up',
      indexed: 0,
      total: 0,
      model: 'theme',
      diskBytes: 5_000_000,
      verified: false,
      available: true,
      reranks: true,
    },
  });
  // The page hands whole records to the settings save; the store stands in for it here.
  const update = vi.fn((settings: PresentationSettings) => consoleStore.getState().setSettings(settings));
  render(
    <LocaleProvider>
      <ProgramAudioProvider>
        <AiScriptureProvider stageVerse={async () => true} sendLive={async () => true}>
          <AiScripturePage update={update} />
        </AiScriptureProvider>
      </ProgramAudioProvider>
    </LocaleProvider>,
  );
  return update;
}

const box = (name: string) => screen.getByRole('checkbox', { name: new RegExp(`^${name}`) }) as HTMLInputElement;

describe('the AI Scripture settings', () => {
  beforeEach(() => {
    resetConsoleStore();
    testTransport().sent.length = 0;
    window.localStorage.clear();
  });

  it('while listening the input list, its refresh and the theme-matching set-up and removal are disabled', async () => {
    renderPage({ ...STOPPED_STATUS, state: 'listening', startedAt: 1 });
    await act(flush);
    expect((screen.getByLabelText('AI Scripture microphone') as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByText('Refresh microphone list').closest('button') as HTMLButtonElement).disabled).toBe(true);
    for (const id of ['theme-matching-action', 'theme-matching-remove']) {
      expect((screen.getByTestId(id) as HTMLButtonElement).disabled).toBe(true);
    }
  });

  it('stopped, the input can be chosen; retention and sync are ticked unless false', async () => {
    const update = renderPage(STOPPED_STATUS);
    await act(flush);
    const select = screen.getByLabelText('AI Scripture microphone') as HTMLSelectElement;
    expect(select.disabled).toBe(false);
    fireEvent.change(select, { target: { value: 'Mixer' } });
    expect(window.localStorage.getItem('pref_programAudioDevice')).toBe('Mixer');
    expect(box('Keep transcripts').checked).toBe(true);
    fireEvent.click(box('Sync transcripts'));
    expect(update).toHaveBeenLastCalledWith(expect.objectContaining({ transcript_sync_enabled: false }));
  });

  it.each([
    [{ linked: true, reason: null }, true, false, 'Uploads finalized transcript text'],
    [
      {
        linked: false,
        reason: 'This computer is not linked to the Quorvane Dashboard yet: no device credential was found.',
      },
      false,
      true,
      'This computer is not linked to the Quorvane Dashboard, so nothing is uploaded.',
    ],
  ] as const)('transcript sync with the dashboard link %o', async (link, ticked, disabled, desc) => {
    renderPage(STOPPED_STATUS, link);
    await act(flush);
    expect(box('Sync transcripts').checked).toBe(ticked);
    expect(box('Sync transcripts').disabled).toBe(disabled);
    expect(box('Sync transcripts').closest('label')?.textContent).toContain(desc);
    // The setting itself is left as it is: linking the computer later turns uploads on.
    expect(consoleStore.getState().settings.transcript_sync_enabled).toBe(true);
  });

  it('Auto Live: declining keeps it off, confirming turns it on, unticking needs no confirmation and keeps the categories', async () => {
    const update = renderPage(STOPPED_STATUS);
    await act(flush);
    expect(box('Direct references').disabled).toBe(true);
    fireEvent.click(box('Enable Auto Live'));
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    fireEvent.click(screen.getByText('Cancel'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(consoleStore.getState().settings.ai_scripture_auto_live).toBe(false);
    expect(update).not.toHaveBeenCalled();

    fireEvent.click(box('Enable Auto Live'));
    const dialog = screen.getByRole('alertdialog');
    fireEvent.click(Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent === 'Enable Auto Live')!);
    await act(flush);
    expect(consoleStore.getState().settings.ai_scripture_auto_live).toBe(true);
    fireEvent.click(box('Direct references'));
    fireEvent.click(box('Theme suggestions'));
    fireEvent.click(box('Enable Auto Live'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(consoleStore.getState().settings).toMatchObject({
      ai_scripture_auto_live: false,
      ai_scripture_auto_live_references: true,
      ai_scripture_auto_live_paraphrases: true,
      ai_scripture_auto_live_quotes: false,
    });
    expect(box('Direct references').disabled).toBe(true);
  });
});
