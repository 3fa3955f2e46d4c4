// Lower-third templates follow the designer in every window.
import type { LtTemplate } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { ListenerRow } from '../../store/listenerTypes';

export function applyTemplateSync(payload: unknown): void {
  if (Array.isArray(payload)) consoleStore.getState().syncLtTemplates(payload as LtTemplate[]);
}

export const ltDesignerListeners: ListenerRow[] = [
  { event: 'lower-third-template-sync', queued: false, apply: applyTemplateSync },
];
