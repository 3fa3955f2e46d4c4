// The Bible sections of the Settings page, by category id.
import type { ComponentType } from 'react';
import { BibleLibraryPanel } from './BibleLibraryPanel';
import { BibleVersionsSettings } from './BibleVersionsSettings';
import { ThemeMatchingSection } from './ThemeMatchingSection';
import type { SettingsSectionProps } from './types';
import './bibleSettings.css';

export const BIBLE_SECTIONS: Record<string, ComponentType<SettingsSectionProps>> = {
  versions: BibleVersionsSettings,
  assets: () => <BibleLibraryPanel />,
  'ai-scripture': () => <ThemeMatchingSection />,
};
