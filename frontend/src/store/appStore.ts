// The page's one client store, built from one slice per concern. Only this
// folder imports the store library; components use the hooks in hooks.ts.
import { createStore } from 'zustand/vanilla';
import { createAudienceSlice, type AudienceSlice } from './audienceSlice';
import { createSystemLogSlice, type SystemLogSlice } from './systemLogSlice';

export type AppStoreState = SystemLogSlice & AudienceSlice;

export function createAppStore() {
  return createStore<AppStoreState>()((...a) => ({
    ...createSystemLogSlice(...a),
    ...createAudienceSlice(...a),
  }));
}

export type AppStore = ReturnType<typeof createAppStore>;

export const appStore: AppStore = createAppStore();
