// The presentation list and slides follow the presentations workspace and the slide editor.
import type { PresentationSummary } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { ListenerRow } from '../../store/listenerTypes';

export const studioListeners: ListenerRow[] = [
  {
    event: 'studio-sync',
    queued: false,
    apply: (payload) => {
      if (Array.isArray(payload)) consoleStore.getState().setStudioList(payload as PresentationSummary[]);
    },
  },
  {
    event: 'studio-slides-sync',
    queued: false,
    apply: (payload) => {
      if (payload === null || typeof payload !== 'object') return;
      const { id, slides } = payload as { id?: unknown; slides?: unknown };
      if (typeof id !== 'string' || id.length === 0) return;
      consoleStore.getState().hearStudioSlides(id, Array.isArray(slides) ? slides : []);
    },
  },
];
