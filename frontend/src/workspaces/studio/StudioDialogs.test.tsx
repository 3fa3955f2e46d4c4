import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  AiDeckPlan,
  AiPresentationRequest,
  AiScriptureSessionSummary,
  CustomPresentation,
  PrayerGuide,
} from '../../generated/contract';
import { testTransport } from '../../bridge';
import { consoleStore, resetConsoleStore, seedConsoleStore } from '../../store/consoleStore';
import { callsOf, deferred, fail, flush, installFakeBackend, type FakeAnswers } from '../../test/fakeBackend';
import { plannedSlide, verse } from '../../test/records';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import StudioTab from './StudioTab';
import { installWorkspaces } from '../../shell/workspaceTable';
import { WORKSPACES } from '../registry';

// The console reads its workspaces from the table the window start hands it.
installWorkspaces(WORKSPACES);

const opened: CustomPresentation[] = [];
vi.mock('../../editor/SlideEditorHost', () => ({
  openSlideEditor: (deck: CustomPresentation) => opened.push(deck),
}));

const settle = () =>
  act(async () => {
    for (let i = 0; i < 4; i += 1) await flush();
  });

/** A library that stores decks by id, as the back end does. */
function library(answers: FakeAnswers = {}) {
  const decks = new Map<string, CustomPresentation>();
  installFakeBackend({
    save_studio_presentation: ({ presentation }) => {
      decks.set(presentation.id, presentation);
      return null;
    },
    list_studio_presentations: () =>
      [...decks.values()].map((d) => ({
        id: d.id,
        name: d.name,
        slide_count: d.slides.length,
        version: 2,
        updated_at: 9,
      })),
    ai_sessions_list: [],
    ...answers,
  });
  return decks;
}

function renderTab() {
  render(
    <LocaleProvider>
      <StudioTab onStage={() => {}} onLive={() => {}} onAddToSchedule={() => {}} />
    </LocaleProvider>,
  );
}

beforeEach(() => {
  resetConsoleStore();
  testTransport().sent.length = 0;
  opened.length = 0;
});

const guide: PrayerGuide = {
  sourceName: 'May week',
  warnings: ["Tuesday intercession 1: could not verify ''."],
  days: [
    {
      title: 'Monday 5th May 2025',
      prayers: [
        {
          number: 1,
          text: 'Father, keep us',
          reference: 'Psalm 23:1',
          verses: [{ book: 'Psalms', chapter: 23, verse: 1, text: 'The LORD is my shepherd', version: 'KJV' }],
        },
        { number: 2, text: 'Lord, heal', reference: 'John 3:16', verses: [] },
      ],
    },
    { title: 'Tuesday', prayers: [{ number: 1, text: 'Guide us', reference: '', verses: [] }] },
  ],
};

describe('the prayer-guide import', () => {
  it('reads the chosen document with the console Bible, shows the review, and a cancelled choice does nothing', async () => {
    let chosen: string | null = null;
    library({ 'plugin:dialog|open': () => chosen, import_prayer_docx: guide });
    seedConsoleStore({ bibleVersion: 'WEB' });
    renderTab();
    fireEvent.click(screen.getByTitle('Import a prayer Word document'));
    await settle();
    expect(callsOf('import_prayer_docx')).toHaveLength(0);
    expect(screen.queryByTestId('prayer-dialog')).toBeNull();

    chosen = '/home/op/May week.docx';
    fireEvent.click(screen.getByTitle('Import a prayer Word document'));
    await settle();
    expect(callsOf('plugin:dialog|open').at(-1)?.args).toMatchObject({
      title: 'Import daily prayer Word document',
      filters: [{ name: 'Word Document', extensions: ['docx'] }],
    });
    expect(callsOf('import_prayer_docx')[0].args).toEqual({ path: chosen, version: 'WEB' });
    expect(consoleStore.getState().toast).toBe('Found 2 daily prayer sections');
    const dialog = within(screen.getByTestId('prayer-dialog'));
    for (const text of ['May week', '2 daily decks', '3 intercessions', 'References requiring review']) {
      expect(dialog.getByText(text)).toBeTruthy();
    }
    expect(dialog.getByText('2 intercessions · 5 slides')).toBeTruthy();
    expect(dialog.getByText('1 intercession · 3 slides')).toBeTruthy();
    expect(dialog.getByText('1/2 verified')).toBeTruthy();
    expect(dialog.getByTitle('Lord, heal').textContent).toBe('2');
    expect(screen.getByText('Create 2 decks')).toBeTruthy();
  });

  it('a guide of one day with one prayer is counted in the singular', async () => {
    library({
      'plugin:dialog|open': () => '/home/op/one.docx',
      import_prayer_docx: { ...guide, days: [guide.days[1]] },
    });
    renderTab();
    fireEvent.click(screen.getByTitle('Import a prayer Word document'));
    await settle();
    expect(consoleStore.getState().toast).toBe('Found 1 daily prayer section');
    const dialog = within(screen.getByTestId('prayer-dialog'));
    for (const text of ['1 daily deck', '1 intercession', '1 intercession · 3 slides']) {
      expect(dialog.getByText(text)).toBeTruthy();
    }
    expect(screen.getByText('Create 1 deck')).toBeTruthy();
  });

  it('a failed read says why and opens no review', async () => {
    library({ 'plugin:dialog|open': '/x.docx', import_prayer_docx: fail('Choose a .docx prayer document.') });
    renderTab();
    fireEvent.click(screen.getByTitle('Import a prayer Word document'));
    await settle();
    expect(consoleStore.getState().toast).toBe('Prayer DOCX import failed: Choose a .docx prayer document.');
    expect(screen.queryByTestId('prayer-dialog')).toBeNull();
  });

  it('Create after a failed save keeps the dialog, and the retry creates each day exactly once', async () => {
    let failTuesday = true;
    const decks = library({ 'plugin:dialog|open': '/g.docx', import_prayer_docx: guide });
    const save = (args: { presentation: CustomPresentation }) => {
      if (failTuesday && args.presentation.name.startsWith('Tuesday')) throw new Error('disk full');
      decks.set(args.presentation.id, args.presentation);
      return null;
    };
    testTransport().handle('save_studio_presentation', (args) => save(args as { presentation: CustomPresentation }));
    renderTab();
    fireEvent.click(screen.getByTitle('Import a prayer Word document'));
    await settle();
    fireEvent.click(screen.getByText('Create 2 decks'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Could not save prayer decks: disk full');
    expect(screen.getByTestId('prayer-dialog')).toBeTruthy();

    failTuesday = false;
    fireEvent.click(screen.getByText('Create 2 decks'));
    await settle();
    expect(screen.queryByTestId('prayer-dialog')).toBeNull();
    expect([...decks.values()].map((d) => d.name)).toEqual([
      'Monday 5th May 2025 — Orravel Hour of Prayer',
      'Tuesday — Orravel Hour of Prayer',
    ]);
    const state = consoleStore.getState();
    expect(state.studioList).toHaveLength(2);
    expect(state.expandedStudioPresId).toBe([...decks.keys()][0]);
    expect(state.studioSlides[state.expandedStudioPresId!]).toHaveLength(5);
    expect(state.toast).toBe('Created 2 daily prayer decks');
  });
});

const rendered = {
  id: '0b7c2a5e-1f3d-4c6a-9e8b-2d4f6a8c0e1f',
  name: 'Sermon Notes',
  slide_paths: ['presentations/r/Slide1.png', 'presentations/r/Slide2.png', 'presentations/r/Slide10.png'],
};

describe('the PowerPoint import', () => {
  const pick = async () => {
    fireEvent.click(screen.getByTitle('Import a PowerPoint presentation'));
    await settle();
  };
  const start = async () => {
    renderTab();
    await pick();
  };

  it('a cancelled choice does nothing; a chosen deck becomes picture slides in the answer order, selected', async () => {
    let chosen: string | null = null;
    const decks = library({ 'plugin:dialog|open': () => chosen, import_pptx_rendered: rendered });
    await start();
    expect(callsOf('import_pptx_rendered')).toHaveLength(0);
    expect(consoleStore.getState().toast).toBeNull();

    chosen = '/home/op/Sermon Notes.pptx';
    await pick();
    expect(callsOf('plugin:dialog|open').at(-1)?.args).toMatchObject({
      title: 'Import PowerPoint as rendered slides',
      filters: [{ name: 'PowerPoint Presentation', extensions: ['pptx'] }],
    });
    expect(callsOf('import_pptx_rendered')[0].args).toEqual({ path: chosen });
    const deck = decks.get(rendered.id)!;
    expect(deck).toMatchObject({ name: 'Sermon Notes', version: 2, theme: null });
    expect(deck.slides.map((slide) => [slide.id, slide.background, slide.elements])).toEqual(
      rendered.slide_paths.map((path, index) => [
        `${rendered.id}-slide-${index + 1}`,
        { type: 'image', value: path, objectFit: 'contain' },
        [],
      ]),
    );
    const state = consoleStore.getState();
    expect(state.studioList.map((d) => d.id)).toEqual([rendered.id]);
    expect(state.expandedStudioPresId).toBe(rendered.id);
    expect(state.studioSlides[rendered.id]).toHaveLength(3);
    // Every other window hears the new deck's slides, as after a save in the editor.
    const told = callsOf('plugin:event|emit').filter((call) => call.args.event === 'studio-slides-sync');
    expect(told.map((call) => call.args.payload)).toEqual([{ id: rendered.id, slides: deck.slides }]);
    expect(state.toast).toBe('Imported 3 rendered PowerPoint slides');
    expect(callsOf('discard_pptx_import')).toHaveLength(0);
  });

  it.each([
    {
      what: 'a deck the converter cannot read is reported with its sentence and nothing is stored',
      answers: {
        import_pptx_rendered: fail('LibreOffice could not convert this deck. Error: source file could not be loaded'),
      },
      toast:
        'PowerPoint import failed: LibreOffice could not convert this deck. Error: source file could not be loaded',
      discarded: [],
    },
    {
      what: 'a deck that cannot be stored has its rendered folder discarded and the save error shown',
      answers: { import_pptx_rendered: rendered, save_studio_presentation: fail('disk full') },
      toast: 'PowerPoint import failed: disk full',
      discarded: [{ id: rendered.id }],
    },
    {
      what: 'a failed discard still shows the save error',
      answers: {
        import_pptx_rendered: rendered,
        save_studio_presentation: fail('disk full'),
        discard_pptx_import: fail('Could not clean up rendered slides: busy'),
      },
      toast: 'PowerPoint import failed: disk full',
      discarded: [{ id: rendered.id }],
    },
  ])('$what', async ({ answers, toast, discarded }) => {
    library({ 'plugin:dialog|open': '/d.pptx', ...answers });
    await start();
    expect(consoleStore.getState().toast).toBe(toast);
    expect(callsOf('discard_pptx_import').map((call) => call.args)).toEqual(discarded);
    expect(consoleStore.getState().studioList).toEqual([]);
    expect(consoleStore.getState().expandedStudioPresId).toBeNull();
    // The import can be started again at once.
    expect((screen.getByTitle('Import a PowerPoint presentation') as HTMLButtonElement).disabled).toBe(false);
  });

  it('both import buttons wait while a rendering runs', async () => {
    const answer = deferred<typeof rendered>();
    library({ 'plugin:dialog|open': '/d.pptx', import_pptx_rendered: () => answer.promise });
    await start();
    expect(consoleStore.getState().toast).toBe('Rendering PowerPoint slides…');
    for (const title of ['Import a PowerPoint presentation', 'Import a prayer Word document']) {
      expect((screen.getByTitle(title) as HTMLButtonElement).disabled).toBe(true);
    }
    answer.resolve(rendered);
    await settle();
    expect((screen.getByTitle('Import a PowerPoint presentation') as HTMLButtonElement).disabled).toBe(false);
  });
});

const plan: AiDeckPlan = {
  title: 'Hope Anchored',
  objective: 'Show hope in Christ',
  warnings: ['Check slide 3'],
  slides: [
    plannedSlide('title', { title: 'Hope Anchored', body: 'A sermon' }),
    plannedSlide('scripture', {
      scriptureReferences: ['Hebrews 6:19'],
      quote: 'an anchor of the soul',
      scriptures: [
        { reference: 'Hebrews 6:19', verses: [verse({ book: 'Hebrews', chapter: 6, verse: 19, text: 'Which hope' })] },
      ],
    }),
  ],
};

const session = (id: string, endedAt: number | null, segments: number): AiScriptureSessionSummary => ({
  id,
  startedAt: 1_700_000_000_000,
  endedAt,
  provider: 'local',
  mode: 'listen',
  version: 'KJV',
  transcriptSegments: segments,
  suggestions: 2,
  transcriptPreview: '',
});

describe('the AI deck dialog', () => {
  const openDialog = async () => {
    renderTab();
    fireEvent.click(screen.getByText('AI draft'));
    await settle();
  };
  const topic = (text: string) =>
    fireEvent.change(screen.getByLabelText('Topic or title'), { target: { value: text } });
  const generateButton = () => screen.getByRole('button', { name: 'Generate outline' }) as HTMLButtonElement;

  it('Generate outline waits for a three-letter topic and an installed Bible', async () => {
    library({ get_bible_versions: [] });
    await openDialog();
    topic('  Hope  ');
    expect(generateButton().disabled).toBe(true);
    cleanup();
    library();
    await openDialog();
    topic(' ab ');
    expect(generateButton().disabled).toBe(true);
    topic(' abc ');
    expect(generateButton().disabled).toBe(false);
  });

  it('Generate, preview, then Create editable deck saves the deck and opens the editor on it', async () => {
    const decks = library({ ai_generate_presentation: plan });
    seedConsoleStore({ bibleVersion: 'NIV' });
    await openDialog();
    // The console's version is not installed: the first installed one is used.
    expect((screen.getByLabelText('Bible version') as HTMLSelectElement).value).toBe('KJV');
    topic('  Hope  ');
    fireEvent.change(screen.getByLabelText('Presentation type'), { target: { value: 'Bible study' } });
    fireEvent.change(screen.getByLabelText('Slides'), { target: { value: '40' } });
    fireEvent.click(generateButton());
    await settle();
    const request = callsOf('ai_generate_presentation')[0].args.request as AiPresentationRequest;
    expect(request).toMatchObject({
      topic: 'Hope',
      presentationType: 'bible study',
      slideCount: 20,
      bibleVersion: 'KJV',
      audience: 'General congregation',
      includeSpeakerNotes: true,
      highlightKeyPoints: true,
    });
    const preview = within(screen.getByTestId('ai-preview'));
    expect(preview.getByText('2 slides')).toBeTruthy();
    expect(preview.getByText('Check slide 3')).toBeTruthy();
    expect(preview.getByText('an anchor of the soul')).toBeTruthy();
    expect(preview.getByText('Verified: Hebrews 6:19')).toBeTruthy();

    fireEvent.click(screen.getByText('Create editable deck'));
    await settle();
    expect(opened.map((deck) => deck.name)).toEqual(['Hope Anchored']);
    expect([...decks.keys()]).toEqual([opened[0].id]);
    expect(consoleStore.getState().expandedStudioPresId).toBe(opened[0].id);
    expect(consoleStore.getState().toast).toBe('Created 2-slide AI draft');
    expect(screen.queryByTestId('ai-dialog')).toBeNull();
    // The topic is cleared for the next draft.
    fireEvent.click(screen.getByText('AI draft'));
    await settle();
    expect((screen.getByLabelText('Topic or title') as HTMLInputElement).value).toBe('');
  });

  it('closing mid-generation cancels that job, and its late answer is dropped', async () => {
    const answer = deferred<AiDeckPlan>();
    library({ ai_generate_presentation: () => answer.promise, ai_cancel_presentation: true });
    await openDialog();
    topic('Hope');
    // From the keyboard: the focused button goes away when the generation starts.
    generateButton().focus();
    fireEvent.click(generateButton());
    await settle();
    expect(screen.getByText('Creating a structured outline…')).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('Cancel generation');
    const jobId = (callsOf('ai_generate_presentation')[0].args.request as AiPresentationRequest).jobId;
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await settle();
    expect(screen.queryByTestId('ai-dialog')).toBeNull();
    expect(callsOf('ai_cancel_presentation').map((call) => call.args)).toEqual([{ jobId }]);
    answer.resolve(plan);
    await settle();
    fireEvent.click(screen.getByText('AI draft'));
    await settle();
    expect(screen.queryByTestId('ai-preview')).toBeNull();
  });

  it('a failed generation and a failed create are said in the dialog', async () => {
    library({
      ai_generate_presentation: fail('The AI gateway did not answer.'),
      save_studio_presentation: fail('disk full'),
    });
    await openDialog();
    topic('Hope');
    fireEvent.click(generateButton());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('The AI gateway did not answer.');
    testTransport().handle('ai_generate_presentation', () => plan);
    fireEvent.click(generateButton());
    await settle();
    fireEvent.click(screen.getByText('Create editable deck'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Could not create presentation: disk full');
    expect(opened).toHaveLength(0);
  });

  it('offers saved transcripts and turns the latest snapshot into notes', async () => {
    const long = 'x'.repeat(23_100);
    const transcripts: Record<string, Array<{ text: string; isFinal: boolean }>> = {
      done: [
        { text: '  Grace abounds ', isFinal: true },
        { text: 'half a thought', isFinal: false },
        { text: '   ', isFinal: true },
        { text: 'to all', isFinal: true },
      ],
      live: [{ text: long, isFinal: true }],
      silent: [{ text: 'maybe', isFinal: false }],
    };
    library({
      ai_sessions_list: [
        session('done', 1_700_000_100_000, 4),
        session('live', null, 1),
        session('silent', 1, 1),
        session('gone', 1, 1),
        session('none', 1, 0),
      ],
      ai_session_get: ({ id }) => {
        if (id === 'gone') throw new Error('no such session');
        return {
          id,
          startedAt: 0,
          endedAt: null,
          provider: '',
          mode: '',
          audioDevice: '',
          version: 'KJV',
          transcript: transcripts[id].map((segment, n) => ({
            id: String(n),
            confidence: null,
            timestamp: 0,
            ...segment,
          })),
          suggestions: [],
          stopReason: null,
        };
      },
    });
    await openDialog();
    const picker = screen.getByLabelText('Choose a saved AI Scripture transcript…') as HTMLSelectElement;
    // A session with nothing transcribed is not offered.
    expect([...picker.options].map((option) => option.value)).toEqual(['', 'done', 'live', 'silent', 'gone']);
    expect(picker.options[2].textContent).toMatch(/^IN PROGRESS · .* · 1 segments · 2 suggestions$/);
    const notes = () => (screen.getByLabelText(/Notes or manuscript/) as HTMLTextAreaElement).value;
    const take = async (id: string) => {
      fireEvent.change(picker, { target: { value: id } });
      fireEvent.click(screen.getByText('Use latest snapshot'));
      await settle();
    };
    await take('done');
    expect(notes()).toBe('Grace abounds\nto all');
    await take('silent');
    expect(screen.getByRole('alert').textContent).toBe('That session has no finalized transcript text.');
    await take('live');
    expect(notes()).toHaveLength(23_000);
    expect(screen.getByText(/was trimmed/)).toBeTruthy();
    expect(screen.getByText(/still in progress/)).toBeTruthy();
    await take('gone');
    expect(screen.getByRole('alert').textContent).toBe('Could not load the saved transcript: no such session');
    expect(notes()).toHaveLength(23_000);
  });

  it('without saved transcripts the picker is not offered; a failed start says why', async () => {
    library({ get_bible_versions: fail('Bible store unavailable') });
    await openDialog();
    expect(screen.queryByLabelText('Choose a saved AI Scripture transcript…')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('Could not initialize AI creation: Bible store unavailable');
  });
});
