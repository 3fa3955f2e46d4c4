// Which window this page runs in, and which view that window shows.

export type WindowView = 'console' | 'audience' | 'stage' | 'placeholder' | 'startup';

interface LabelSource {
  __QV_WINDOW_LABEL?: unknown;
  __shell?: { label?: unknown };
  location: { search: string };
}

/** The label the shell injected (`__QV_WINDOW_LABEL`, or `__shell.label` as the
 *  shell sets it), else the `?label=` query parameter, else null. */
export function readWindowLabel(source: LabelSource): string | null {
  for (const injected of [source.__QV_WINDOW_LABEL, source.__shell?.label]) {
    if (typeof injected === 'string' && injected.length > 0) return injected;
  }
  const fromQuery = new URLSearchParams(source.location.search).get('label');
  return fromQuery && fromQuery.length > 0 ? fromQuery : null;
}

/** The view of a window, tested in this order. A page without a known label
 *  stays on the start-up screen: no console may open in a stray window. */
export function viewForLabel(label: string | null): WindowView {
  switch (label) {
    case 'output':
    case 'overflow':
    case 'capture':
      return 'audience';
    case 'stage':
      return 'stage';
    case 'design':
    case 'studio':
      return 'placeholder';
    case 'main':
      return 'console';
    default:
      return 'startup';
  }
}

/** Audience windows that show no pointer anywhere (the capture window keeps it). */
export function hidesCursor(label: string | null): boolean {
  return label === 'output' || label === 'overflow';
}
