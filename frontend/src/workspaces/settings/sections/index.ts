// The display sections of the Settings page by category id.
import type { ComponentType } from 'react';
import BackgroundsSection from './BackgroundsSection';
import BrandingSection from './BrandingSection';
import MonitorsSection from './MonitorsSection';
import OutputSection from './OutputSection';
import OverflowSection from './OverflowSection';
import ScriptureSection from './ScriptureSection';
import StageSection from './StageSection';
import ThemeSection from './ThemeSection';
import type { SectionProps } from './sectionTypes';
import './sections.css';

export const DISPLAY_SECTIONS: Readonly<Record<string, ComponentType<SectionProps>>> = {
  output: OutputSection,
  scripture: ScriptureSection,
  theme: ThemeSection,
  backgrounds: BackgroundsSection,
  branding: BrandingSection,
  monitors: MonitorsSection,
  overflow: OverflowSection,
  stage: StageSection,
};

export type { SectionProps } from './sectionTypes';
export type { SettingsView } from './displayRules';
