import { describe, expect, it } from 'vitest';
import type { SlideElement } from '../../generated/contract';
import { createImageElement, createTextElement } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { createEditorStore, shownSlide } from '../editorStore';
import type { EditorDeck } from '../elementOps';
import { updateElement } from '../elementOps';
import { applyMaster, createMaster, deleteMaster } from './masterActions';
import { applyMasterToSlide, masterFromSlide, mastersOf } from './masters';

const texts = (count: number) => Array.from({ length: count }, (_, index) => createTextElement({ id: `t${index}` }));
const slideOf = (id: string, elements: SlideElement[], extra: Partial<EditorSlide> = {}): EditorSlide => ({
  id,
  background: { type: 'color', value: '#123456' },
  elements,
  ...extra,
});

function storeOf(slides: EditorSlide[]) {
  const deck: EditorDeck = { id: 'd', name: 'Deck', version: 2, theme: null, masters: null, slides };
  return createEditorStore(deck, { write: () => Promise.resolve() });
}

describe('masters', () => {
  it.each([
    [1, ['title']],
    [2, ['title', 'body']],
    [3, ['title', 'body', 'footer']],
    [4, ['title', 'body', 'body', 'footer']],
  ])('a master from a slide with %i texts gives the roles %j, the picture none', (count, roles) => {
    const picture = createImageElement({ id: 'pic' });
    const master = masterFromSlide(slideOf('s', [picture, ...texts(count)]), 'M');
    expect(master.elements.filter((element) => element.kind === 'text').map((element) => element.role)).toEqual(roles);
    expect(master.elements.map((element) => element.id)).toEqual(['pic', ...texts(count).map((text) => text.id)]);
    expect(master.elements[0].role ?? null).toBeNull();
    expect(master.background).toEqual({ type: 'color', value: '#123456' });
  });

  it('applying a master keeps a role-less text and an image, drops role texts and adds fresh copies', () => {
    const master = masterFromSlide(slideOf('m', texts(2)), 'M');
    const loose = createTextElement({ id: 'loose' });
    const picture = createImageElement({ id: 'pic' });
    const old = createTextElement({ id: 'old', role: 'title' });
    const applied = applyMasterToSlide(slideOf('s', [loose, picture, old]), master);
    expect(applied.masterRef).toBe(master.id);
    expect(applied.elements.slice(0, 2)).toEqual([loose, picture]);
    const added = applied.elements.slice(2);
    expect(added.map((element) => element.role)).toEqual(['title', 'body']);
    expect(added.map((element) => element.id)).not.toContain('t0');
    expect(new Set(added.map((element) => element.id)).size).toBe(2);
  });

  it('creating a master leaves the slide alone and starts editing it; one undo ends it', () => {
    const store = storeOf([slideOf('s1', texts(3))]);
    const before = store.getState().deck.slides;
    createMaster(store, 'Main');
    const state = store.getState();
    const [master] = mastersOf(state.deck);
    expect(master.name).toBe('Main');
    expect(state.deck.slides).toBe(before);
    expect(state.masterId).toBe(master.id);
    expect(shownSlide(state)).toBe(master);
    store.getState().undo();
    expect(store.getState().masterId).toBeNull();
    expect(shownSlide(store.getState())?.id).toBe('s1');
  });

  it("changing the master's title colour reaches every slide that uses it, and nothing else, in one step", () => {
    const store = storeOf([slideOf('source', texts(2)), slideOf('a', []), slideOf('b', []), slideOf('free', texts(1))]);
    createMaster(store, 'Main');
    const masterId = store.getState().masterId!;
    // Slides a and b follow the master; slide "free" has a text with the title role but no masterRef.
    for (const index of [1, 2]) {
      store.getState().editMaster(null);
      store.getState().goToSlide(index);
      applyMaster(store, masterId);
    }
    store
      .getState()
      .editSlides((slides) =>
        slides.map((slide) =>
          slide.id === 'free'
            ? { ...slide, elements: slide.elements.map((element) => ({ ...element, role: 'title' })) }
            : slide,
        ),
      );
    store.getState().editMaster(masterId);
    const steps = store.getState().history.index;
    store.getState().editElements((elements) => updateElement(elements, 't0', { color: '#ff0000' }));

    const colours = (id: string) =>
      store
        .getState()
        .deck.slides.find((slide) => slide.id === id)!
        .elements.map((element) => [element.role, element.color]);
    expect(colours('a')).toEqual([
      ['title', '#ff0000'],
      ['body', '#ffffff'],
    ]);
    expect(colours('b')).toEqual(colours('a'));
    expect(colours('free')).toEqual([['title', '#ffffff']]);
    expect(colours('source').map(([, colour]) => colour)).toEqual(['#ffffff', '#ffffff']);
    expect(mastersOf(store.getState().deck)[0].elements[0].color).toBe('#ff0000');

    expect(store.getState().history.index).toBe(steps + 1);
    store.getState().undo();
    expect(colours('a')[0]).toEqual(['title', '#ffffff']);
  });

  it('a key removed from a master text is removed from the slides; a background change goes to the master', () => {
    const store = storeOf([slideOf('source', [createTextElement({ id: 't0', font_family: 'inherit' })])]);
    createMaster(store, 'Main');
    const masterId = store.getState().masterId!;
    applyMaster(store, masterId);
    store.getState().editElements((elements) =>
      elements.map((element) => {
        const { font_family, ...rest } = element;
        void font_family;
        return rest as SlideElement;
      }),
    );
    const followed = store.getState().deck.slides[0].elements.filter((element) => element.role === 'title');
    expect(followed).toHaveLength(1);
    expect('font_family' in followed[0]).toBe(false);

    store.getState().editShownSlide((slide) => ({ ...slide, background: { type: 'color', value: '#abcdef' } }));
    expect(mastersOf(store.getState().deck)[0]).toMatchObject({
      id: masterId,
      name: 'Main',
      background: { value: '#abcdef' },
    });
    expect(store.getState().deck.slides[0].background).toEqual({ type: 'color', value: '#123456' });
  });

  it('deleting the edited master ends master editing and keeps the slides\u2019 references', () => {
    const store = storeOf([slideOf('s1', texts(1))]);
    createMaster(store, 'Main');
    const masterId = store.getState().masterId!;
    applyMaster(store, masterId);
    deleteMaster(store, masterId);
    expect(store.getState().masterId).toBeNull();
    expect(mastersOf(store.getState().deck)).toEqual([]);
    expect(store.getState().deck.slides[0].masterRef).toBe(masterId);
  });
});
