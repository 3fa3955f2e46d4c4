export { appStore, createAppStore, type AppStore, type AppStoreState } from './appStore';
export { connectStoreToBridge } from './bridgeListeners';
export { StoreContext, useLogs, useServiceWarning, useTestPatternActive } from './hooks';
