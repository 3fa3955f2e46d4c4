// The libraries the console shows: Bible versions, media, songs, presentations,
// lower-third templates and scenes.
import type { LtTemplate, MediaItem, Scene, SlideTemplate, Song, SongListing, PresentationSummary } from './backend';
import type { ConsoleState } from './consoleStore';
import type { Slice } from './sliceTypes';
import { normalizeSong } from '../songs/songFunctions';

/** How many whole songs a window keeps beside the list: the cards in view and the songs
 *  on air, with room to scroll back. A song in use is never dropped. */
export const SONG_CACHE_SIZE = 200;

/** The songs a window must keep whole: those of the staged and live items and of the
 *  lyrics lower third, so stepping through them never waits. */
export function songsInUse(state: Pick<ConsoleState, 'stagedItem' | 'liveItem' | 'ltSongId'>): string[] {
  const ids: string[] = [];
  for (const item of [state.stagedItem, state.liveItem]) if (item?.type === 'Song') ids.push(item.data.song_id);
  if (state.ltSongId) ids.push(state.ltSongId);
  return ids;
}

/** The lower-third template every window has before any is stored. */
export const DEFAULT_LT_TEMPLATE: LtTemplate = { id: 'default', name: 'Default' };

export interface LibrarySlice {
  availableVersions: string[];
  bibleVersion: string;
  showGlobalBgPicker: boolean;
  expandedStudioPresId: string | null;
  /** The slide templates: the stored list as loaded, then those saved since. */
  templates: SlideTemplate[];
  /** Whether the stored slide templates have been loaded into `templates`. */
  templatesLoaded: boolean;
  sceneBuilderScene: Scene | null;
  media: MediaItem[];
  mediaFilter: string;
  /** My songs without their lyrics, in list order. */
  songs: SongListing[];
  /** The hymns that ship with the program, whole (a dozen songs). */
  hymnLibrary: Song[];
  /** Whole songs of My songs fetched by id, normalised, the most recently used last. */
  songCache: ReadonlyMap<string, Song>;
  studioList: PresentationSummary[];
  studioSlides: Record<string, unknown[]>;
  /** Per deck, how many slide changes other windows have told of; a workspace holding the deck reloads it when this moves. */
  studioDeckChanges: Record<string, number>;
  ltTemplate: LtTemplate;
  ltSavedTemplates: LtTemplate[];
  ltLinesPerDisplay: number;
  scenes: Scene[];
  upsertMediaItem(item: MediaItem): void;
  setMedia(media: MediaItem[]): void;
  /** Items leave the library by id. */
  removeMedia(ids: readonly string[]): void;
  setBibleVersion(version: string): void;
  setSceneBuilderScene(scene: Scene | null): void;
  setMediaFilter(filter: string): void;
  setSongs(songs: SongListing[]): void;
  setHymnLibrary(hymns: Song[]): void;
  /** A whole song joins the cache, replacing an older copy; beyond the bound the least
   *  recently used leave, except the songs in use. */
  keepSong(song: Song): void;
  /** Keeps several whole songs in one store update (the newest are the last let go). */
  keepSongs(songs: readonly Song[]): void;
  /** Songs leave the cache: changed or deleted, they are fetched again when needed. */
  forgetSongs(ids: readonly string[]): void;
  /** A song that is gone from the library leaves the list and the cache. */
  dropSong(id: string): void;
  setStudioList(list: PresentationSummary[]): void;
  setStudioSlides(id: string, slides: unknown[]): void;
  /** Slides a window saved: they replace the deck's slides here, and its change count moves. */
  hearStudioSlides(id: string, slides: unknown[]): void;
  setExpandedStudioPresId(id: string | null): void;
  /** A deleted deck leaves the slides cache and, when it was the selected one, the selection. */
  forgetStudioDeck(id: string): void;
  /** The stored slide templates as loaded, followed by any saved before the load answered. */
  setSlideTemplates(templates: SlideTemplate[]): void;
  addSlideTemplate(template: SlideTemplate): void;
  removeSlideTemplate(id: string): void;
  setLtTemplate(template: LtTemplate): void;
  setLtSavedTemplates(templates: LtTemplate[]): void;
  /**
   * Templates from another window: one template is an edit in progress (replaces its
   * namesake, adds nothing), any other list is the whole stored list.
   */
  syncLtTemplates(templates: LtTemplate[]): void;
  setLtLinesPerDisplay(count: number): void;
  setScenes(scenes: Scene[]): void;
  /** A stored scene replaces its namesake by id, or joins the end. */
  upsertScene(scene: Scene): void;
  /** A scene comes back at `index` unless it is there already. */
  reinsertScene(scene: Scene, index: number): void;
}

export const createLibrarySlice: Slice<LibrarySlice> = (set, get) => ({
  availableVersions: [],
  bibleVersion: 'KJV',
  showGlobalBgPicker: false,
  expandedStudioPresId: null,
  templates: [],
  templatesLoaded: false,
  sceneBuilderScene: null,
  media: [],
  mediaFilter: 'all',
  songs: [],
  hymnLibrary: [],
  songCache: new Map(),
  studioList: [],
  studioSlides: {},
  studioDeckChanges: {},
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
  setMedia: (media) => set({ media }),
  removeMedia: (ids) => set((state) => ({ media: state.media.filter((item) => !ids.includes(item.id)) })),
  setBibleVersion: (version) => set({ bibleVersion: version }),
  setSceneBuilderScene: (scene) => set({ sceneBuilderScene: scene }),
  setMediaFilter: (filter) => set({ mediaFilter: filter }),
  setSongs: (songs) => set({ songs }),
  setHymnLibrary: (hymns) => set({ hymnLibrary: hymns.map(normalizeSong) }),
  keepSong: (song) => get().keepSongs([song]),
  keepSongs: (songs) =>
    set((state) => {
      if (songs.length === 0) return {};
      const cache = new Map(state.songCache);
      const arrived = new Set<string>();
      for (const song of songs) {
        cache.delete(song.id);
        cache.set(song.id, normalizeSong(song));
        arrived.add(song.id);
      }
      const kept = new Set(songsInUse(state));
      for (const id of cache.keys()) {
        if (cache.size <= SONG_CACHE_SIZE) break;
        if (!kept.has(id) && !arrived.has(id)) cache.delete(id);
      }
      return { songCache: cache };
    }),
  forgetSongs: (ids) =>
    set((state) => {
      if (!ids.some((id) => state.songCache.has(id))) return {};
      const cache = new Map(state.songCache);
      for (const id of ids) cache.delete(id);
      return { songCache: cache };
    }),
  dropSong: (id) =>
    set((state) => {
      const cache = new Map(state.songCache);
      cache.delete(id);
      return { songCache: cache, songs: state.songs.filter((song) => song.id !== id) };
    }),
  setStudioList: (list) => set({ studioList: list }),
  setStudioSlides: (id, slides) => set((state) => ({ studioSlides: { ...state.studioSlides, [id]: slides } })),
  hearStudioSlides: (id, slides) =>
    set((state) => ({
      studioSlides: { ...state.studioSlides, [id]: slides },
      studioDeckChanges: { ...state.studioDeckChanges, [id]: (state.studioDeckChanges[id] ?? 0) + 1 },
    })),
  setExpandedStudioPresId: (id) => set({ expandedStudioPresId: id }),
  forgetStudioDeck: (id) =>
    set((state) => {
      const studioSlides = { ...state.studioSlides };
      delete studioSlides[id];
      return {
        studioSlides,
        expandedStudioPresId: state.expandedStudioPresId === id ? null : state.expandedStudioPresId,
      };
    }),
  setSlideTemplates: (templates) =>
    set((state) => {
      const loaded = new Set(templates.map((template) => template.id));
      return {
        templates: [...templates, ...state.templates.filter((template) => !loaded.has(template.id))],
        templatesLoaded: true,
      };
    }),
  addSlideTemplate: (template) => set((state) => ({ templates: [...state.templates, template] })),
  removeSlideTemplate: (id) =>
    set((state) => ({ templates: state.templates.filter((template) => template.id !== id) })),
  setLtTemplate: (template) => set({ ltTemplate: template }),
  setLtSavedTemplates: (templates) => set({ ltSavedTemplates: templates }),
  syncLtTemplates: (templates) =>
    set((state) => {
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
    }),
  setLtLinesPerDisplay: (count) => set({ ltLinesPerDisplay: count }),
  setScenes: (scenes) => set({ scenes }),
  upsertScene: (scene) =>
    set((state) => {
      const index = state.scenes.findIndex((known) => known.id === scene.id);
      if (index < 0) return { scenes: [...state.scenes, scene] };
      const scenes = [...state.scenes];
      scenes[index] = scene;
      return { scenes };
    }),
  reinsertScene: (scene, index) =>
    set((state) => {
      if (state.scenes.some((known) => known.id === scene.id)) return {};
      const scenes = [...state.scenes];
      scenes.splice(Math.min(index, scenes.length), 0, scene);
      return { scenes };
    }),
});
