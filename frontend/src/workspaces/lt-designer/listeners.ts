// Lower-third templates follow the designer: one template is an edit in progress
// (replaces its namesake, adds nothing), any other list is the whole stored list.
import type { LtTemplate } from '../../store/backend';
import { consoleStore } from '../../store/consoleStore';
import type { ListenerRow } from '../../store/listenerTypes';

export function applyTemplateSync(payload: unknown): void {
  if (!Array.isArray(payload)) return;
  const templates = payload as LtTemplate[];
  consoleStore.setState((state) => {
    if (templates.length === 1) {
      const [edited] = templates;
      if (!state.ltSavedTemplates.some((template) => template.id === edited.id)) return {};
      return {
        ltSavedTemplates: state.ltSavedTemplates.map((template) => (template.id === edited.id ? edited : template)),
        ltTemplate: state.ltTemplate.id === edited.id ? edited : state.ltTemplate,
      };
    }
    const current = templates.find((template) => template.id === state.ltTemplate.id);
    return { ltSavedTemplates: templates, ltTemplate: current ?? state.ltTemplate };
  });
}

export const ltDesignerListeners: ListenerRow[] = [
  { event: 'lower-third-template-sync', queued: false, apply: applyTemplateSync },
];
