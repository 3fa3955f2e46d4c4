// The Bible sections of the Settings page, by category id.
import type { ComponentType } from 'react';
import { AiScriptureSettings } from '../../assistant/AiScriptureSettings';
import { useAiScriptureStatus } from '../../assistant/AiScriptureProvider';
import { BibleLibraryPanel } from './BibleLibraryPanel';
import { BibleVersionsSettings } from './BibleVersionsSettings';
import { ThemeMatchingSection } from './ThemeMatchingSection';
import type { SettingsSectionProps } from './types';
import './bibleSettings.css';

/** The assistant's settings and the theme-matching model share a page; the model is not
 *  set up or removed while the assistant listens. */
function AiScripturePage({ update }: SettingsSectionProps) {
  const { listening } = useAiScriptureStatus();
  return (
    <>
      <AiScriptureSettings update={update} />
      <ThemeMatchingSection assistantBusy={listening} />
    </>
  );
}

export const BIBLE_SECTIONS: Record<string, ComponentType<SettingsSectionProps>> = {
  versions: BibleVersionsSettings,
  assets: () => <BibleLibraryPanel />,
  'ai-scripture': AiScripturePage,
};
