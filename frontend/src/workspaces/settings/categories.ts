// The Settings page's groups and categories, in order, with their search words.
import type { TranslationKey } from '../../ui/i18n/en';

export interface SettingsCategory {
  id: string;
  labelKey: TranslationKey;
  keywords: readonly string[];
}

export interface SettingsGroup {
  id: string;
  labelKey: TranslationKey;
  categories: readonly SettingsCategory[];
}

export const SETTINGS_GROUPS: readonly SettingsGroup[] = [
  {
    id: 'presentation',
    labelKey: 'settings.group.presentation',
    categories: [
      {
        id: 'output',
        labelKey: 'settings.category.output',
        keywords: [
          'font',
          'size',
          'transition',
          'blank',
          'fade',
          'slide',
          'verse font',
          'timing',
          'song label',
          'section label',
          'verse 1',
          'chorus',
        ],
      },
      {
        id: 'scripture',
        labelKey: 'settings.category.scripture',
        keywords: ['reference', 'position', 'chapter', 'verse', 'split', 'divine', 'highlight', 'auto split'],
      },
      {
        id: 'theme',
        labelKey: 'settings.category.theme',
        keywords: ['color', 'dark', 'light', 'navy', 'maroon', 'forest', 'overrides', 'background color'],
      },
      {
        id: 'backgrounds',
        labelKey: 'settings.category.backgrounds',
        keywords: ['background', 'image', 'video', 'camera', 'bible background', 'media background', 'preview'],
      },
      {
        id: 'branding',
        labelKey: 'settings.category.branding',
        keywords: ['logo', 'splash', 'corner', 'watermark', 'background logo', 'brand'],
      },
    ],
  },
  {
    id: 'displays',
    labelKey: 'settings.group.displays',
    categories: [
      {
        id: 'monitors',
        labelKey: 'settings.category.monitors',
        keywords: ['primary', 'monitor', 'screen', 'display', 'output monitor', 'test', 'projector'],
      },
      {
        id: 'overflow',
        labelKey: 'settings.category.overflow',
        keywords: ['overflow', 'secondary', 'second output', 'aux', 'monitor', 'display'],
      },
      {
        id: 'stage',
        labelKey: 'settings.category.stage',
        keywords: ['stage', 'second monitor', 'performer', 'confidence', 'themed'],
      },
    ],
  },
  {
    id: 'bible',
    labelKey: 'settings.group.bible',
    categories: [
      {
        id: 'versions',
        labelKey: 'settings.category.versions',
        keywords: ['version', 'kjv', 'niv', 'translation', 'enable', 'disable', 'tag'],
      },
      {
        id: 'assets',
        labelKey: 'settings.category.assets',
        keywords: ['asset', 'bible', 'database', 'download', 'install', 'core', 'scriptures', 'required'],
      },
    ],
  },
  {
    id: 'ai',
    labelKey: 'settings.group.ai',
    categories: [
      {
        id: 'ai-scripture',
        labelKey: 'settings.category.aiScripture',
        keywords: [
          'ai',
          'transcription',
          'deepgram',
          'assemblyai',
          'api key',
          'paraphrase',
          'embedding',
          'model',
          'speech',
          'auto live',
          'automatic live',
          'reference',
          'quote',
          'voice command',
        ],
      },
      {
        id: 'ai-creation',
        labelKey: 'settings.category.aiCreation',
        keywords: ['ai', 'presentation', 'openai', 'generate', 'outline', 'slides', 'api key', 'model'],
      },
    ],
  },
  {
    id: 'system',
    labelKey: 'settings.group.system',
    categories: [
      {
        id: 'data',
        labelKey: 'settings.category.data',
        keywords: ['backup', 'restore', 'data', 'archive', 'transfer', 'recovery'],
      },
    ],
  },
];

/** The groups with the categories the search matches (all for a blank search). */
export function filterCategories(search: string, label: (key: TranslationKey) => string): SettingsGroup[] {
  const needle = search.trim().toLowerCase();
  if (needle.length === 0) return [...SETTINGS_GROUPS];
  return SETTINGS_GROUPS.map((group) => ({
    ...group,
    categories: group.categories.filter(
      (category) =>
        label(category.labelKey).toLowerCase().includes(needle) ||
        category.keywords.some((word) => word.includes(needle)),
    ),
  })).filter((group) => group.categories.length > 0);
}
