// What is on air and staged on the primary output, its settings, lower third and props.
import type { DisplayItem, LowerThird, PresentationSettings, PropItem, Verse } from './backend';
import { DEFAULT_SETTINGS } from './settingsDefaults';
import type { Slice } from './sliceTypes';

export interface RecentItems {
  bible: DisplayItem[];
  media: DisplayItem[];
  presentation: DisplayItem[];
}

export interface LiveSlice {
  settings: PresentationSettings;
  liveItem: DisplayItem | null;
  stagedItem: DisplayItem | null;
  previousItem: DisplayItem | null;
  nextVerse: Verse | null;
  recentItems: RecentItems;
  currentLowerThird: LowerThird | null;
  ltVisible: boolean;
  propItems: PropItem[];
}

export const createLiveSlice: Slice<LiveSlice> = () => ({
  settings: DEFAULT_SETTINGS,
  liveItem: null,
  stagedItem: null,
  previousItem: null,
  nextVerse: null,
  recentItems: { bible: [], media: [], presentation: [] },
  currentLowerThird: null,
  ltVisible: false,
  propItems: [],
});
