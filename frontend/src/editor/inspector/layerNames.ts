// What the layers list and the inspector's title call an element: its own name, else
// its kind and its place among the elements of that kind in the slide's order, so
// two untitled text boxes read "Text 1" and "Text 2" however they are stacked.
import type { SlideElement } from '../../generated/contract';

const capitalised = (kind: string) => kind.charAt(0).toUpperCase() + kind.slice(1);

export function layerName(
  element: Pick<SlideElement, 'id' | 'kind' | 'name'>,
  elements: ReadonlyArray<Pick<SlideElement, 'id' | 'kind'>>,
  kindName: (kind: string) => string = capitalised,
): string {
  if (element.name) return element.name;
  const number = elements.filter((other) => other.kind === element.kind).findIndex((other) => other.id === element.id);
  return `${kindName(element.kind)} ${number + 1}`;
}

/** The name a rename stores: the trimmed text, or null (no name) when nothing is left. */
export function renamed(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}
