// The libraries the console shows: Bible versions, media, songs, presentations,
// lower-third templates and scenes.
import type { LtTemplate, MediaItem, Scene, Song, StudioSummary } from './backend';
import type { Slice } from './sliceTypes';

/** The lower-third template every window has before any is stored. */
export const DEFAULT_LT_TEMPLATE: LtTemplate = { id: 'default', name: 'Default' };

export interface LibrarySlice {
  availableVersions: string[];
  bibleVersion: string;
  books: string[];
  chapters: number[];
  verses: number[];
  selectedBook: string;
  selectedChapter: number;
  selectedVerse: number;
  showGlobalBgPicker: boolean;
  expandedStudioPresId: string | null;
  templates: unknown[];
  sceneBuilderScene: Scene | null;
  media: MediaItem[];
  mediaFilter: string;
  songs: Song[];
  hymnLibrary: Song[];
  studioList: StudioSummary[];
  studioSlides: Record<string, unknown[]>;
  ltTemplate: LtTemplate;
  ltSavedTemplates: LtTemplate[];
  ltLinesPerDisplay: number;
  scenes: Scene[];
  upsertMediaItem(item: MediaItem): void;
}

export const createLibrarySlice: Slice<LibrarySlice> = (set) => ({
  availableVersions: [],
  bibleVersion: 'KJV',
  books: [],
  chapters: [],
  verses: [],
  selectedBook: '',
  selectedChapter: 0,
  selectedVerse: 0,
  showGlobalBgPicker: false,
  expandedStudioPresId: null,
  templates: [],
  sceneBuilderScene: null,
  media: [],
  mediaFilter: 'all',
  songs: [],
  hymnLibrary: [],
  studioList: [],
  studioSlides: {},
  ltTemplate: DEFAULT_LT_TEMPLATE,
  ltSavedTemplates: [DEFAULT_LT_TEMPLATE],
  ltLinesPerDisplay: 1,
  scenes: [],
  upsertMediaItem: (item) =>
    set((state) => {
      const index = state.media.findIndex((known) => known.id === item.id);
      if (index < 0) return { media: [item, ...state.media] };
      const media = [...state.media];
      media[index] = item;
      return { media };
    }),
});
