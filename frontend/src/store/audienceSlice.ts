// Slice of the audience windows: whether the monitor test pattern is up.
import type { StateCreator } from 'zustand';

export interface AudienceSlice {
  testPatternActive: boolean;
  setTestPatternActive(active: boolean): void;
}

export const createAudienceSlice: StateCreator<AudienceSlice, [], [], AudienceSlice> = (set) => ({
  testPatternActive: false,
  setTestPatternActive: (active) => set({ testPatternActive: active }),
});
