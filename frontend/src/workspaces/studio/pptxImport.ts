// A PowerPoint deck rendered by the back end into one picture per slide becomes a deck
// whose slides show those pictures as backgrounds, whole and unstretched.
import type { CustomPresentation, PptxImport } from '../../generated/contract';
import { invoke } from '../../store/backend';
import { slideRecord } from './slideRecord';

export const PPTX_FILE_FILTER = { name: 'PowerPoint Presentation', extensions: ['pptx'] };

/** The deck of a rendered import: one picture slide per path, in the answer's order. */
export function pptxDeckOf(answer: PptxImport): CustomPresentation {
  const slides = answer.slide_paths.map((path, index) =>
    slideRecord({
      id: `${answer.id}-slide-${index + 1}`,
      background: { type: 'image', value: path, objectFit: 'contain' },
      elements: [],
    }),
  );
  return {
    id: answer.id,
    name: answer.name,
    version: 2,
    slides,
    theme: null,
    masters: null,
  };
}

/**
 * Renders the deck at `path` and stores it. When the deck cannot be stored its rendered
 * folder is removed again, so no pictures are left that no deck refers to; the save's
 * error is the one thrown.
 */
export async function importPptxDeck(path: string): Promise<CustomPresentation> {
  const deck = pptxDeckOf(await invoke('import_pptx_rendered', { path }));
  try {
    await invoke('save_studio_presentation', { presentation: deck });
  } catch (error) {
    await invoke('discard_pptx_import', { id: deck.id }).catch(() => undefined);
    throw error;
  }
  return deck;
}
