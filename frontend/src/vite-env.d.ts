/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The Quorvane Dashboard's API address, set when this copy is packaged; absent when it has none. */
  readonly VITE_QUORVANE_DASHBOARD_URL?: string;
}
