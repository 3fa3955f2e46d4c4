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
  setSettings(settings: PresentationSettings): void;
  setStagedItem(item: DisplayItem | null): void;
  /** Puts `item` on air; the item it replaced (when there was one) becomes the previous item. */
  setLiveItem(item: DisplayItem | null, replaced?: DisplayItem | null): void;
  /** Nothing on air any more, and no lower third. */
  clearLiveItem(): void;
  /** Nothing on air, staged, in props or in the lower third. */
  clearAllLive(): void;
  /** Several of the live fields at once: a rollback, or what a scene put on air. */
  updateLive(patch: Partial<LiveFields>): void;
  setNextVerse(verse: Verse | null): void;
  /** The lower third on air (or none). */
  setCurrentLowerThird(lowerThird: LowerThird | null): void;
  setLtVisible(visible: boolean): void;
  setPropItems(props: PropItem[]): void;
  /** Puts `item` first in its recent list (once, by label), kept to `limit` entries. */
  rememberRecent(
    list: keyof RecentItems,
    item: DisplayItem,
    sameAs: (known: DisplayItem) => boolean,
    limit: number,
  ): void;
}

export type LiveFields = Omit<
  LiveSlice,
  { [K in keyof LiveSlice]: LiveSlice[K] extends (...args: never[]) => unknown ? K : never }[keyof LiveSlice]
>;

export const createLiveSlice: Slice<LiveSlice> = (set) => ({
  settings: DEFAULT_SETTINGS,
  liveItem: null,
  stagedItem: null,
  previousItem: null,
  nextVerse: null,
  recentItems: { bible: [], media: [], presentation: [] },
  currentLowerThird: null,
  ltVisible: false,
  propItems: [],
  setSettings: (settings) => set({ settings }),
  setStagedItem: (item) => set({ stagedItem: item }),
  setLiveItem: (item, replaced) => set(replaced ? { liveItem: item, previousItem: replaced } : { liveItem: item }),
  clearLiveItem: () => set({ liveItem: null, ltVisible: false, currentLowerThird: null }),
  clearAllLive: () =>
    set({ liveItem: null, stagedItem: null, propItems: [], ltVisible: false, currentLowerThird: null }),
  updateLive: (patch) => set(patch),
  setNextVerse: (verse) => set({ nextVerse: verse }),
  setCurrentLowerThird: (lowerThird) =>
    set(
      lowerThird ? { currentLowerThird: lowerThird, ltVisible: true } : { currentLowerThird: null, ltVisible: false },
    ),
  setLtVisible: (visible) => set({ ltVisible: visible }),
  setPropItems: (props) => set({ propItems: props }),
  rememberRecent: (list, item, sameAs, limit) =>
    set((state) => ({
      recentItems: {
        ...state.recentItems,
        [list]: [item, ...state.recentItems[list].filter((known) => !sameAs(known))].slice(0, limit),
      },
    })),
});
