// Slide templates in the editor: saving the current slide as one, listing the stored
// ones (loaded once into the console store), inserting one after the current slide
// and deleting one. Each deck change is one history step through the editor's change.
import type { SlideTemplate } from '../../generated/contract';
import { cloneSlide } from '../../slides/elements';
import type { EditorSlide } from '../../slides/layouts';
import { STARTER_CATEGORY, templateSlides, type StarterTemplate } from '../../slides/starterDecks';
import { invoke, messageOf } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import { newUuid } from '../../store/items';
import { slideRecord } from '../../workspaces/studio/slideRecord';
import type { EditorStore } from '../editorStore';
import { duplicateSlide } from '../elementOps';

export const CUSTOM_CATEGORY = 'Custom';
/** The add-slide menu's value that opens the gallery instead of adding a layout. */
export const FROM_TEMPLATE = 'from-template';

/** A template as the gallery inserts it: a stored one, or a built-in deck made fresh. */
export type InsertableTemplate = Pick<SlideTemplate, 'id' | 'name' | 'category' | 'created_at'> & {
  slide?: unknown;
  slides?: unknown;
};

/** The one-slide template of a slide: a deep copy with fresh ids, named after the list's length. */
export function templateFromSlide(slide: EditorSlide, templateCount: number, now: number): SlideTemplate {
  const copy = duplicateSlide(cloneSlide(slide));
  return {
    id: newUuid(),
    name: `Template ${templateCount + 1}`,
    category: CUSTOM_CATEGORY,
    slide: slideRecord(copy),
    slides: null,
    created_at: now,
  };
}

/** The deck's slides with the template's slides (fresh ids) after `after`; the index of the last one. */
export function insertTemplateSlides(
  slides: readonly EditorSlide[],
  after: number,
  template: InsertableTemplate,
): { slides: EditorSlide[]; current: number } | null {
  const taken = templateSlides(template).filter(
    (slide): slide is EditorSlide =>
      typeof slide === 'object' && slide !== null && Array.isArray((slide as EditorSlide).elements),
  );
  if (taken.length === 0) return null;
  const next = [...slides];
  next.splice(after + 1, 0, ...taken.map(duplicateSlide));
  return { slides: next, current: after + taken.length };
}

/** A built-in deck as a template value: new id, its name and category, its fresh slides, made now. */
export const starterAsTemplate = (starter: StarterTemplate, now: number): InsertableTemplate => ({
  id: newUuid(),
  name: starter.name,
  category: starter.category,
  slides: starter.slides,
  created_at: now,
});

/** The gallery's tabs: All, the built-in decks' category, then the templates' categories as they first appear. */
export function galleryTabs(templates: readonly Pick<SlideTemplate, 'category'>[]): string[] {
  return [...new Set([STARTER_CATEGORY, ...templates.map((template) => template.category)])];
}

/** "Deck" for a template with slides in its list, "Slide" for any other. */
export const isDeckTemplate = (template: Pick<SlideTemplate, 'slides'>) =>
  Array.isArray(template.slides) && template.slides.length > 0;

let loading: Promise<void> | null = null;

/** Loads the stored templates into the console store once; a failure is answered, and tried again next time. */
export function loadSlideTemplates(): Promise<void> {
  if (consoleStore.getState().templatesLoaded) return Promise.resolve();
  loading ??= invoke('list_slide_templates')
    .then((templates) => consoleStore.getState().setSlideTemplates(Array.isArray(templates) ? templates : []))
    .finally(() => {
      loading = null;
    });
  return loading;
}

/** Saves the current slide as a template; the toast tells how it went. */
export async function saveSlideAsTemplate(store: EditorStore, now: () => number = Date.now): Promise<void> {
  const { say } = store.getState();
  try {
    // The name counts the stored templates, so the list is read first.
    await loadSlideTemplates();
    const state = store.getState();
    const slide = state.deck.slides[state.slideIndex];
    if (!slide) return;
    const template = templateFromSlide(slide, consoleStore.getState().templates.length, now());
    const saved = await invoke('save_slide_template', { template });
    consoleStore.getState().addSlideTemplate(saved);
    say('editor.templates.saved');
  } catch (error) {
    console.warn('[editor] saving a slide template failed:', messageOf(error));
    say('editor.templates.saveFailed');
  }
}

/** Inserts a template after the current slide; the last inserted slide becomes current. */
export function insertTemplate(store: EditorStore, template: InsertableTemplate): void {
  const state = store.getState();
  const inserted = insertTemplateSlides(state.deck.slides, state.slideIndex, template);
  if (inserted) {
    state.editSlides(() => inserted.slides, inserted.current);
    store.getState().select([]);
  }
  store.getState().set({ galleryOpen: false });
  if (inserted) store.getState().say('editor.templates.inserted', { name: template.name });
}

export async function deleteSlideTemplate(store: EditorStore, template: SlideTemplate): Promise<void> {
  try {
    await invoke('delete_slide_template', { id: template.id });
    consoleStore.getState().removeSlideTemplate(template.id);
  } catch (error) {
    console.warn('[editor] deleting a slide template failed:', messageOf(error));
    store.getState().say('editor.templates.deleteFailed');
  }
}
