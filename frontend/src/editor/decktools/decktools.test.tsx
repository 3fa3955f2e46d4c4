import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CustomPresentation } from '../../generated/contract';
import { createImageElement, createTextElement } from '../../slides/elements';
import { installFakeBackend } from '../../test/fakeBackend';
import { LocaleProvider } from '../../ui/i18n/LocaleProvider';
import SlideEditor from '../SlideEditor';
import { EditorContext } from '../editorContext';
import { createEditorStore } from '../editorStore';
import { EditorInspector } from '../EditorInspector';
import { mastersOf } from './masters';

const deck = () => ({
  id: 'deck-1',
  name: 'Easter',
  version: 2,
  theme: null,
  masters: null,
  slides: [
    {
      id: 's1',
      background: { type: 'color', value: '#112233' },
      elements: [
        createTextElement({ id: 't1', content: 'Welcome home' }),
        createTextElement({ id: 't2' }),
        createImageElement({ id: 'i1', content: 'media/cross.jpg' }),
      ],
    },
    { id: 's2', background: null, elements: [] },
  ],
});

function openEditor() {
  installFakeBackend({ save_studio_presentation: null, list_slide_templates: [] });
  render(
    <LocaleProvider>
      <SlideEditor
        deck={deck() as unknown as CustomPresentation}
        onStage={() => Promise.resolve(true)}
        onClose={vi.fn()}
      />
    </LocaleProvider>,
  );
}

describe('deck tools in the editor', () => {
  it('"From template…" opens the gallery; inserting a built-in deck lands on its last slide', async () => {
    openEditor();
    fireEvent.change(screen.getByLabelText('Add slide'), { target: { value: 'from-template' } });
    const gallery = await screen.findByRole('dialog', { name: 'Slide Templates' });
    expect(
      within(gallery)
        .getAllByRole('tab')
        .map((tab) => tab.textContent),
    ).toEqual(['All', 'Starter']);
    expect(within(gallery).getByText('Starter · 3 slides')).toBeTruthy();
    fireEvent.click(within(gallery).getAllByText('Insert')[0]);
    expect(screen.queryByRole('dialog', { name: 'Slide Templates' })).toBeNull();
    expect(screen.getByText('Slide 4 of 5')).toBeTruthy();
  });

  it('the outline groups the slides and sections the current slide on Enter', async () => {
    openEditor();
    fireEvent.click(screen.getByRole('button', { name: 'Outline' }));
    expect(screen.getByText('1 sections · 2 slides')).toBeTruthy();
    const outline = within(screen.getByRole('complementary', { name: 'Outline' }));
    expect(outline.getByText(/^Welcome home/)).toBeTruthy();
    expect(outline.getByText('Slide 2')).toBeTruthy();
    const field = screen.getByPlaceholderText('e.g. Point One');
    fireEvent.change(field, { target: { value: ' Point One ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('2 sections · 2 slides')).toBeTruthy();
    expect(screen.getByText('Point One')).toBeTruthy();
    fireEvent.click(screen.getByText('Remove from section'));
    expect(screen.getByText('1 sections · 2 slides')).toBeTruthy();
    fireEvent.click(screen.getByText('Close outline'));
    expect(screen.getByTestId('editor-strip')).toBeTruthy();
  });
});

describe('the Advanced section', () => {
  function openSection() {
    const store = createEditorStore(deck() as never, { write: () => Promise.resolve() });
    render(
      <LocaleProvider>
        <EditorContext.Provider value={store}>
          <EditorInspector onPickMedia={() => undefined} />
        </EditorContext.Provider>
      </LocaleProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: /Advanced/ }));
    return store;
  }

  it('creates a master by Enter with an emptied field under the prefilled name, then edits it until Done', async () => {
    const store = openSection();
    expect(screen.getByText('No masters yet. Create one from the current slide.')).toBeTruthy();
    fireEvent.click(screen.getByText('Create Master from this Slide'));
    const field = (await screen.findByRole('textbox', { name: 'Create Master' })) as HTMLInputElement;
    expect(field.value).toBe('Master 1');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Create Master' })).toBeNull());
    expect(mastersOf(store.getState().deck).map((master) => master.name)).toEqual(['Master 1']);
    expect(screen.getByText('3 elements')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Editing' })).toBeTruthy();
    expect(screen.getByText('Editing master — style changes cascade to slides')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText('Done')));
    expect(store.getState().masterId).toBeNull();
    expect(screen.getByRole('button', { name: 'Edit' })).toBeTruthy();
  });

  it('Escape closes the create dialog without a master', async () => {
    const store = openSection();
    fireEvent.click(screen.getByText('Create Master from this Slide'));
    const field = await screen.findByRole('textbox', { name: 'Create Master' });
    fireEvent.keyDown(field, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Create Master' })).toBeNull());
    expect(mastersOf(store.getState().deck)).toEqual([]);
  });
});
