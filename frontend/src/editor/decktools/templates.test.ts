import { describe, expect, it } from 'vitest';
import type { SlideTemplate } from '../../generated/contract';
import { createTextElement } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { starterTemplates } from '../../slides/starterDecks';
import { consoleStore } from '../../store/consoleStore';
import { callsOf, fail, installFakeBackend } from '../../test/fakeBackend';
import { createEditorStore } from '../editorStore';
import { deleteSlideTemplate, galleryTabs, insertTemplate, saveSlideAsTemplate, starterAsTemplate } from './templates';

const slide = (id: string): EditorSlide => ({
  id,
  background: { type: 'color', value: '#000000' },
  elements: [createTextElement({ id: `${id}-text`, content: id })],
});

const stored = (id: string, category = 'Custom', extra: Partial<SlideTemplate> = {}): SlideTemplate => ({
  id,
  name: id,
  category,
  slide: slide(`${id}-slide`) as never,
  slides: null,
  created_at: 1,
  ...extra,
});

function editorOn(slides: EditorSlide[], current = 0) {
  const store = createEditorStore(
    { id: 'd', name: 'D', version: 2, theme: null, masters: null, slides },
    { write: () => Promise.resolve() },
  );
  store.getState().goToSlide(current);
  return store;
}

describe('saving a slide as template', () => {
  it('names it after the stored templates (Template 3 with two), a copy with fresh ids, and lists it last', async () => {
    installFakeBackend({
      list_slide_templates: [stored('one'), stored('two')],
      save_slide_template: ({ template }) => template,
    });
    const store = editorOn([slide('s1'), slide('s2')], 1);
    await saveSlideAsTemplate(store, () => 1234);
    const [call] = callsOf('save_slide_template');
    const template = (call.args as { template: SlideTemplate }).template;
    expect(template).toMatchObject({ name: 'Template 3', category: 'Custom', slides: null, created_at: 1234 });
    expect(template.slide!.id).not.toBe('s2');
    expect(template.slide!.elements[0].id).not.toBe('s2-text');
    expect(template.slide!.elements[0].content).toEqual(slide('s2').elements[0].content);
    expect(consoleStore.getState().templates.map((entry) => entry.name)).toEqual(['one', 'two', 'Template 3']);
    expect(store.getState().message?.key).toBe('editor.templates.saved');
  });

  it('says so when the save fails and lists nothing new', async () => {
    installFakeBackend({ list_slide_templates: [], save_slide_template: fail('disk full') });
    const store = editorOn([slide('s1')]);
    await saveSlideAsTemplate(store);
    expect(store.getState().message?.key).toBe('editor.templates.saveFailed');
    expect(consoleStore.getState().templates).toEqual([]);
  });
});

describe('inserting a template', () => {
  it('a template with an empty slides list inserts its one slide after the current slide, fresh ids', () => {
    const store = editorOn([slide('a'), slide('b')]);
    store.getState().set({ galleryOpen: true });
    insertTemplate(store, stored('solo', 'Custom', { slides: [] }));
    const state = store.getState();
    expect(state.deck.slides.map((entry) => entry.elements[0].content)).toEqual(
      [slide('a'), slide('solo-slide'), slide('b')].map((entry) => entry.elements[0].content),
    );
    expect(state.deck.slides[1].id).not.toBe('solo-slide');
    expect(state.deck.slides[1].elements[0].id).not.toBe('solo-slide-text');
    expect(state.slideIndex).toBe(1);
    expect(state.galleryOpen).toBe(false);
    expect(state.message).toEqual({ key: 'editor.templates.inserted', values: { name: 'solo' } });
    expect(state.history.index).toBe(1);
  });

  it('a built-in deck inserts all its slides; the last becomes current and the selection is cleared', () => {
    const store = editorOn([slide('a'), slide('b')]);
    store.getState().select(['a-text']);
    const [sermon] = starterTemplates();
    insertTemplate(store, starterAsTemplate(sermon, 5));
    const state = store.getState();
    expect(state.deck.slides).toHaveLength(5);
    expect(state.deck.slides[4].id).toBe('b');
    expect(state.slideIndex).toBe(3);
    expect(state.selection).toEqual([]);
    expect(state.deck.slides[1].id).not.toBe(sermon.slides[0].id);
  });
});

describe('the gallery', () => {
  it('lists the built-in category first, then the templates\u2019 categories as they first appear', () => {
    expect(galleryTabs([stored('x', 'Worship'), stored('y', 'Custom'), stored('z', 'Worship')])).toEqual([
      'Starter',
      'Worship',
      'Custom',
    ]);
  });

  it('a failed delete keeps the template and says so; a delete removes it', async () => {
    const store = editorOn([slide('a')]);
    consoleStore.getState().setSlideTemplates([stored('keep'), stored('gone')]);
    installFakeBackend({ delete_slide_template: fail('locked') });
    await deleteSlideTemplate(store, stored('keep'));
    expect(store.getState().message?.key).toBe('editor.templates.deleteFailed');
    expect(consoleStore.getState().templates).toHaveLength(2);
    installFakeBackend({ delete_slide_template: null });
    await deleteSlideTemplate(store, stored('gone'));
    expect(consoleStore.getState().templates.map((entry) => entry.id)).toEqual(['keep']);
  });
});
