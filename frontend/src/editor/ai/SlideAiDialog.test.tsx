import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { AiSlideEditRequest, AiSlideEditResult } from '../../generated/contract';
import { bullets_to_rich_text } from '../../slides/deckPlan';
import { createShapeElement, createTextElement } from '../../slides/elements';
import { consoleStore } from '../../store/consoleStore';
import { callsOf, deferred, fail, flush, installFakeBackend, type Deferred } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import { EditorContext } from '../editorContext';
import { createEditorStore, shownSlide } from '../editorStore';
import type { EditorDeck } from '../elementOps';
import { AiMenu } from './AiMenu';
import { planned } from '../../test/editor/slideAiTestData';

const ORIGINAL = createTextElement({ id: 't1', content: 'We are saved by grace through faith', align: 'center' });

function openEditor(answers: Parameters<typeof installFakeBackend>[0] = {}) {
  installFakeBackend({ ai_cancel_presentation: true, ...answers });
  consoleStore.getState().setBibleVersion('WEB');
  const deck: EditorDeck = {
    id: 'deck-1',
    name: 'Easter',
    version: 2,
    theme: { accentColor: '#ff0000' },
    masters: null,
    slides: [
      {
        id: 's1',
        background: null,
        elements: [ORIGINAL, createShapeElement({ id: 'r1' }), createTextElement({ id: 't2', locked: true })],
        notes: 'Welcome everyone',
      },
      { id: 's2', background: null, elements: [] },
    ],
  };
  const store = createEditorStore(deck, { write: () => Promise.resolve() });
  render(
    <LocaleProvider>
      <EditorContext.Provider value={store}>
        <AiMenu />
      </EditorContext.Provider>
    </LocaleProvider>,
  );
  return store;
}

const settle = () => act(flush);
const requests = () => callsOf('ai_edit_presentation_slide').map((call) => call.args.request as AiSlideEditRequest);
const menuItems = () => within(screen.getByRole('menu', { hidden: true })).queryAllByRole('menuitem', { hidden: true });
const choose = (label: string) => fireEvent.click(within(screen.getByRole('menu', { hidden: true })).getByText(label));
const button = (label: string) => screen.getByRole('button', { name: label });
const bulletsAnswer = (bullets: string[]): AiSlideEditResult => ({
  slide: planned({ bullets }),
  warnings: ['Ignored 1 key-point highlight that did not exactly match the edited text.'],
});

describe('AI slide assistant', () => {
  it('offers the text actions only for one unlocked text box', () => {
    const store = openEditor();
    const labels = () => menuItems().map((item) => item.textContent);
    expect(labels()).toEqual(['Generate speaker notes', 'Regenerate this slide']);
    act(() => store.getState().select(['t2']));
    expect(labels()).toHaveLength(2);
    act(() => store.getState().select(['t1']));
    expect(labels()).toEqual([
      'Shorten for projection',
      'Rewrite clearly',
      'Convert to bullets',
      'Highlight key phrases',
      'Generate speaker notes',
      'Regenerate this slide',
    ]);
  });

  it('walks the menu with the arrows; Escape closes it without reaching the editor’s keys', () => {
    const store = openEditor();
    // The editor's keys listen on the window; an Escape there would clear the selection.
    const reached: string[] = [];
    const listen = (event: KeyboardEvent) => reached.push(event.key);
    window.addEventListener('keydown', listen);
    act(() => store.getState().select(['t1']));
    const details = document.querySelector('details')!;
    details.open = true;
    menuItems()[0].focus();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Regenerate this slide');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Shorten for projection');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(details.open).toBe(false);
    expect(document.activeElement?.tagName).toBe('SUMMARY');
    window.removeEventListener('keydown', listen);
    expect(reached).toEqual([]);
  });

  it('Convert to bullets: the preview changes nothing, Apply change is one undo step', async () => {
    const store = openEditor({ ai_edit_presentation_slide: bulletsAnswer(['By grace', 'Through faith']) });
    act(() => store.getState().select(['t1']));
    choose('Convert to bullets');
    expect(screen.getByText('AI · Convert to bullets')).toBeTruthy();
    expect(screen.getByText('We are saved by grace through faith')).toBeTruthy();
    expect(screen.getByText('Select Generate preview to create a suggestion.')).toBeTruthy();
    fireEvent.click(button('Generate preview'));
    await settle();
    expect(requests()).toEqual([
      {
        jobId: expect.any(String),
        action: 'bullets',
        content: 'We are saved by grace through faith',
        slideContext: 'We are saved by grace through faith\n\nDouble-click to edit\n\nSpeaker notes: Welcome everyone',
        presentationTitle: 'Easter',
        bibleVersion: 'WEB',
        model: '',
      },
    ]);
    expect(screen.getByTestId('slide-ai-preview').textContent).toBe('By grace\nThrough faith');
    expect(screen.getByText(/Ignored 1 key-point highlight/)).toBeTruthy();
    expect(store.getState().history.index).toBe(0);

    fireEvent.click(button('Apply change'));
    expect(screen.queryByTestId('slide-ai-dialog')).toBeNull();
    expect(document.activeElement?.textContent).toBe('AI');
    const element = shownSlide(store.getState())!.elements[0];
    expect(element.content).toEqual(bullets_to_rich_text(['By grace', 'Through faith'], [], '#ff0000'));
    expect(element.align).toBe('left');
    expect(store.getState().history.index).toBe(1);
    expect(store.getState().saveState).toBe('dirty');
    expect(callsOf('stage_item')).toHaveLength(0);
    expect(callsOf('send_live_item')).toHaveLength(0);

    act(() => store.getState().undo());
    expect(shownSlide(store.getState())!.elements[0]).toEqual(ORIGINAL);
  });

  it('drops the answer of an older request and of a slide no longer shown', async () => {
    const pending: Deferred<AiSlideEditResult>[] = [];
    const store = openEditor({
      ai_edit_presentation_slide: () => {
        pending.push(deferred<AiSlideEditResult>());
        return pending[pending.length - 1].promise;
      },
    });
    act(() => store.getState().select(['t1']));
    choose('Convert to bullets');
    fireEvent.click(button('Generate preview'));
    await settle();
    expect(screen.getByText('Preparing an editable preview…')).toBeTruthy();
    fireEvent.click(button('Cancel request'));
    await settle();
    expect(callsOf('ai_cancel_presentation').map((call) => call.args)).toEqual([{ jobId: requests()[0].jobId }]);
    fireEvent.click(button('Generate preview'));
    await settle();
    expect(requests()[1].jobId).not.toBe(requests()[0].jobId);
    await act(async () => pending[0].resolve(bulletsAnswer(['Stale'])));
    expect(screen.queryByTestId('slide-ai-preview')).toBeNull();
    expect(screen.getByText('Preparing an editable preview…')).toBeTruthy();
    await act(async () => pending[1].resolve(bulletsAnswer(['Fresh'])));
    expect(screen.getByTestId('slide-ai-preview').textContent).toBe('Fresh');

    fireEvent.click(button('Regenerate preview'));
    await settle();
    act(() => store.getState().goToSlide(1));
    await act(async () => pending[2].resolve(bulletsAnswer(['Other slide'])));
    expect(screen.queryByTestId('slide-ai-preview')).toBeNull();
    expect(store.getState().history.index).toBe(0);
  });

  it('closing during a request cancels it first; a failure of the current request is said in the dialog', async () => {
    const answer = deferred<AiSlideEditResult>();
    const store = openEditor({ ai_edit_presentation_slide: () => answer.promise });
    choose('Generate speaker notes');
    fireEvent.click(button('Generate preview'));
    await settle();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await settle();
    expect(screen.queryByTestId('slide-ai-dialog')).toBeNull();
    expect(callsOf('ai_cancel_presentation').map((call) => call.args)).toEqual([{ jobId: requests()[0].jobId }]);
    await act(async () => answer.resolve({ slide: planned({ speakerNotes: 'Late' }), warnings: [] }));
    expect(shownSlide(store.getState())!.notes).toBe('Welcome everyone');

    installFakeBackend({ ai_edit_presentation_slide: fail('Quorvane AI did not return speaker notes.') });
    choose('Generate speaker notes');
    expect(screen.getByText('We are saved by grace through faith', { exact: false })).toBeTruthy();
    fireEvent.click(button('Generate preview'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Quorvane AI did not return speaker notes.');
    expect(store.getState().history.index).toBe(0);
  });

  it('Generate speaker notes applies the notes as the slide’s notes', async () => {
    const store = openEditor({
      ai_edit_presentation_slide: { slide: planned({ speakerNotes: 'Tell the story slowly.' }), warnings: [] },
    });
    choose('Generate speaker notes');
    fireEvent.click(button('Generate preview'));
    await settle();
    expect(screen.getByTestId('slide-ai-preview').textContent).toBe('Tell the story slowly.');
    fireEvent.click(button('Apply change'));
    expect(shownSlide(store.getState())!.notes).toBe('Tell the story slowly.');
    expect(store.getState().history.index).toBe(1);
  });
});
