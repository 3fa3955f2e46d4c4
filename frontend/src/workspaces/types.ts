// What the console shell knows of a workspace: its id, label, place in the
// navigation rail, icon, layout and the module that draws it (its key lives with the action that opens it).
import type { ComponentType } from 'react';
import type { TranslationKey } from '../ui/i18n/en';
import type { IconName } from '../ui/components/icons';

export interface WorkspaceDefinition {
  id: string;
  labelKey: TranslationKey;
  group: 'prepare' | 'more' | null;
  icon: IconName;
  /** fill: no padding, no scroll; padded: 16 px, no scroll; scroll: 16 px and vertical scroll. */
  layout: 'fill' | 'padded' | 'scroll';
  load: () => Promise<{ default: ComponentType<{ id: string }> }>;
}
